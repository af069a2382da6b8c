#include "tools/host/CallLog.h"

#include <algorithm>
#include <cstring>

namespace standin {

KeyBytes CaptureKey(const unsigned char* key) {
  KeyBytes bytes;
  if (key == nullptr) return bytes;
  // Only the stated length is read now: the bytes behind it need not exist.
  bytes.pstr.assign(key, key + 1 + key[0]);
  bytes.address = key;
  return bytes;
}

std::vector<unsigned char> KeyBytes::ThroughNul() const {
  std::vector<unsigned char> bytes;
  constexpr size_t kShown = 16;
  for (size_t i = 0; address != nullptr && i < kShown; ++i) {
    bytes.push_back(address[i]);
    if (address[i] == 0) break;
  }
  return bytes;
}

std::string KeyBytes::Text() const {
  if (pstr.empty()) return std::string();
  return std::string(pstr.begin() + 1, pstr.end());
}

void CallLog::AddRule(std::vector<std::string> functions, int32_t status, unsigned nth) {
  rules_.push_back(Rule{std::move(functions), status, nth, 0});
}

std::optional<int32_t> CallLog::Injected(std::string_view function) {
  std::optional<int32_t> status;
  for (Rule& rule : rules_) {
    if (std::find(rule.functions.begin(), rule.functions.end(), function) ==
        rule.functions.end()) {
      continue;
    }
    ++rule.seen;
    if (!status.has_value() && (rule.nth == 0 || rule.seen == rule.nth)) status = rule.status;
  }
  // A rule for one call is spent once that call has come.
  std::erase_if(rules_, [](const Rule& rule) { return rule.nth != 0 && rule.seen >= rule.nth; });
  return status;
}

}  // namespace standin
