#include "tools/host/CallLog.h"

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

}  // namespace standin
