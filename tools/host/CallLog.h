// The test-only side of the stand-in host: the record of every call and the failure
// rules that make chosen calls fail. Not thread-safe by itself; StandInState holds the
// one instance under its lock.
#pragma once

#include "tools/host/FailureRules.h"
#include "tools/host/HostRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The bytes at a key pointer, as far as the call log shows them.
KeyBytes CaptureKey(const unsigned char* key);

class CallLog {
 public:
  void Record(Call call) { calls_.push_back(std::move(call)); }
  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  void AddRule(std::vector<std::string> functions, int32_t status, unsigned nth) {
    rules_.Add(std::move(functions), status, nth);
  }
  // Counts this call against every rule for the function; the status to fail it with
  // when a rule fires.
  std::optional<int32_t> Injected(std::string_view function) {
    return rules_.Injected(function);
  }

 private:
  std::vector<Call> calls_;
  FailureRules rules_;
};

}  // namespace standin
