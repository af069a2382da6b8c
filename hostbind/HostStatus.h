// The statuses that pass between the system and the host, as two types that do not mix:
// a HostStatus is what a host function returned (or one of the system's helpers in its
// place), an Answer is what a plug-in entry point gives the host. A host status becomes
// an answer only through AnswerForHostFailure or PassedOn, and an answer becomes the
// export's integer only at the export itself.
#pragma once

#include <cstdint>

namespace hostbind {

// 0 for success; the values that the system looks at are named, any other is kept as
// the host gave it.
enum HostStatus : int32_t {
  kHostDone = 0,
  kHostKeepRemembered = 1,    // open-session query: nothing new
  kHostOutOfMemory = 2,       // memory ran out
  kHostAttributeAbsent = 90,  // a variant lacks the attribute
};

// A host function's int32 result as a host status.
constexpr HostStatus HostStatusOf(int32_t status) { return static_cast<HostStatus>(status); }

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
constexpr Answer AnswerForHostFailure(HostStatus status) {
  return status == kHostOutOfMemory ? kAnswerOutOfMemory : kAnswerHostCallFailed;
}

// A host status that the entry point hands on unchanged (the open-session query's own).
constexpr Answer PassedOn(HostStatus status) {
  return static_cast<Answer>(static_cast<uint32_t>(status));
}

}  // namespace hostbind
