// The statuses that pass between the system and the host: those the host's functions
// return that the system looks at, and the small codes with which the plug-in entry
// points answer the host.
#pragma once

#include <cstdint>

namespace hostbind {

// Returned by the host's functions (and by the system's own helpers in their place).
inline constexpr int32_t kHostOutOfMemory = 2;      // memory ran out
inline constexpr int32_t kHostAttributeAbsent = 90;  // a variant lacks the attribute
inline constexpr int32_t kHostKeepRemembered = 1;    // open-session query: nothing new

// The plug-in entry points' answers.
enum Answer : uint32_t {
  kAnswerDone = 0,
  kAnswerNoResultPointer = 1,
  kAnswerWarmingUp = 2,
  kAnswerNotServed = 4,
  kAnswerWrongTypeOrMode = 5,
  kAnswerOutOfMemory = 6,
  kAnswerHostCallFailed = 7,
};

// A failing host status as the entry points report it: 6 when memory ran out, else 7.
constexpr Answer AnswerForHostFailure(int32_t status) {
  return status == kHostOutOfMemory ? kAnswerOutOfMemory : kAnswerHostCallFailed;
}

}  // namespace hostbind
