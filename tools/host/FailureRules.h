// Failure rules of the stand-ins: which calls fail on purpose, and with what status.
//
// A rule counts the calls of the functions it names (all calls when it names none) from
// the moment it is made and fires at the nth of them, or at every one when nth is 0. A
// rule for one call is spent once it has fired. Shared by the stand-in host and the
// back-end stand-ins' hub; not thread-safe by itself: each keeps its rules under its own
// lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

class FailureRules {
 public:
  // `functions` empty: the rule counts every call.
  void Add(std::vector<std::string> functions, int32_t status, unsigned nth) {
    rules_.push_back(Rule{std::move(functions), status, nth, 0});
  }

  // Counts this call against every rule that covers it; the status to fail it with when
  // a rule fires (the oldest rule's, when several do).
  std::optional<int32_t> Injected(std::string_view function) {
    std::optional<int32_t> status;
    for (Rule& rule : rules_) {
      if (!rule.Covers(function)) continue;
      ++rule.seen;
      if (!status.has_value() && (rule.nth == 0 || rule.seen == rule.nth)) {
        status = rule.status;
      }
    }
    std::erase_if(rules_, [](const Rule& rule) { return rule.nth != 0 && rule.seen >= rule.nth; });
    return status;
  }

  void Clear() { rules_.clear(); }

 private:
  struct Rule {
    std::vector<std::string> functions;
    int32_t status = 0;
    unsigned nth = 0;  // 0: every call
    unsigned seen = 0;

    bool Covers(std::string_view function) const {
      return functions.empty() ||
             std::find(functions.begin(), functions.end(), function) != functions.end();
    }
  };

  std::vector<Rule> rules_;
};

}  // namespace standin
