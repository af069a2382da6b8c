// The explorer's lab: a small machine (one logical name, one device, one VISA name, one
// session the host holds open) served by the stand-ins, the events a sequence is made
// of, and a driver that performs them on the real system, deterministically: the
// system's workers advance only when a step event lets one of their back-end calls
// through (the stand-ins' step gate), a request on a thread of its own is held after the
// host's answer to its session query, and after every event the driver waits until each
// of those threads is held again or done.
//
// Settle() brings the process to the quiet start that every sequence begins from; each
// sequence then runs in a Lab of its own, in a process of its own (ForkPerSequence.h),
// and Quiet() lets everything run out, asks as the control does once all is quiet, and
// names every promise that does not hold.
#pragma once

#include "tests/plugin/ExplorerPromises.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace explorer {

// In the order that sorts two neighbours that commute (Commute below).
enum class Event : uint8_t {
  kRequestChanged,  // the control asks in mode 0, 1, 2
  kRequestAll,
  kRequestAsItStands,
  kRelease,
  kOpenStore,   // a program opens a store (binding the device library), and keeps it
  kCloseStore,  // that program closes it (and with it the shared session)
  kDeviceCount,
  kDeviceRead,
  kStoreChange,  // the lab gains a name of that source, and its library says so
  kDeviceChange,
  kVisaChange,
  kSessionChange,  // a program opens or closes the session the host lists
  kHeldRequest,    // a mode-0 request on its own thread, held once the host has answered
  kHeldRequestEnds,
  kDeviceWalkStep,  // the device refresh's held back-end call goes on, to its next one
  kVisaWalkStep,
};
inline constexpr int kEvents = 16;

const char* Name(Event event);
std::string Describe(const std::vector<Event>& sequence);

// Whether two different events may trade places when they stand side by side, with the
// same result: changes of the lab touch no code of the system and distinct fields of the
// lab; the two walks share nothing; a held request past the host's answer makes no
// back-end call and reads nothing the walks write. A sequence with such a pair out of
// order runs as the sequence with the pair in order.
bool Commute(Event first, Event second);

// The process past the warm-up and a full request, all quiet, with the steps held.
// Call once, on the thread that will run the sequences, before any Lab.
void Settle();

class Lab {
 public:
  Lab();
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // The events that do something now (a step only with a call held, each change of a
  // source once, one program store and one held request at a time).
  std::vector<Event> Possible() const;
  void Apply(Event event);

  // Lets every held thread go, waits for the workers, asks as the control does once all
  // is quiet, and returns every promise that does not hold (empty when all do).
  std::vector<std::string> Quiet();

 private:
  void Request(int32_t mode);
  void StartHeldRequest();
  void EndHeldRequest();
  void ToggleSession();
  // Waits until every thread of the system is held at a gate or done.
  void Rest(const char* after);
  Seen Look() const;
  void Violation(std::string what);

  Promises promises_;
  std::vector<std::string> violations_;
  uintptr_t programStore_ = 0;
  bool storeChanged_ = false;
  bool devicesChanged_ = false;
  bool visaChanged_ = false;
  bool sessionListed_ = true;
  bool lastAnswerListed_ = true;  // whether the host's last answer listed the session
  std::future<uint32_t> held_;
};

}  // namespace explorer
