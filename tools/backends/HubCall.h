// The inside of the stand-in hub (StandInHub.cpp and StandInEntryPoints.cpp): its one
// state, one call in progress, and the wrapper that makes an entry point of the table
// out of a stand-in's behaviour, so that the log, the gates, the rules and the delays
// come with every entry point of the X-lists and a behaviour holds only its answer.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "tools/backends/StandInHub.h"
#include "tools/host/FailureRules.h"
#include "tools/host/Gates.h"

namespace standin_backends::hub {

// A call in progress: what it goes through (the session or the configuration handle,
// its first argument; none for the opens and the VISA calls).
struct ActiveCall {
  uint64_t id;
  const char* entryPoint;
  Library library;
  std::optional<uint64_t> through;
  bool programVisa;  // a program's own VISA call (ProgramVisaCalls)
};

// The logical name whose `name`, `vi` or `driver` is a text, the first such: for a
// large store a hash look-up per field, or a short row when the field has a few texts
// (the drivers of many names), so that a store of 100k names answers as fast as a real
// one. Built whenever the scenario may have changed (Build), before any call asks.
class EntryIndex {
 public:
  enum Key { kName, kVi, kDriver };
  void Build(const std::vector<LogicalName>& entries);
  const LogicalName* Find(const std::vector<LogicalName>& entries, Key key,
                          std::string_view text) const;

 private:
  using First = std::pair<std::string_view, size_t>;  // a text and its first entry
  bool built_ = false;
  std::array<std::unordered_map<std::string_view, size_t>, 3> byKey_;
  std::array<std::vector<First>, 3> few_;  // instead of byKey_, for a few texts
  // A call mostly asks about the entry that the call before found (the VI just read):
  // that entry answers at once when it is the first with its text in the field asked.
  std::array<std::vector<bool>, 3> isFirst_;
  mutable size_t last_ = 0;  // written under the lock of the calls that find
};

struct HubState {
  // One lock for everything below: calls are short, and a call held at a gate waits on
  // the lock, which gives it up.
  std::mutex lock;
  // The lean hub's calls take only their library's lock, so that the three refreshes
  // running at once do not queue for one lock as no real library makes them: each
  // library's calls touch only that library's part of the state. What a program asks of
  // the hub takes all four (WholeHub). Each on a cache line of its own, so that one
  // library's calls do not slow another's.
  struct alignas(64) LibraryLock {
    std::mutex lock;
  };
  std::array<LibraryLock, 3> libraryLocks;
  Scenario scenario;
  std::atomic<bool> lean{false};  // set before anything binds
  // Whether the scenario has delays: read before the lock is taken.
  std::atomic<bool> delayed{false};
  std::vector<Call> calls;
  standin::Gates gates;
  standin::FailureRules failures;
  standin::FailureRules throws;  // the statuses are not used: a firing rule throws
  // The calls in progress (held at a gate included), for the faults of a close.
  std::vector<ActiveCall> active;
  uint64_t nextCall = 0;
  std::vector<std::string> callFaults;
  std::vector<uint32_t> openSessions;
  uint32_t sessionsOpened = 0;
  std::vector<uint64_t> openHandles;  // with Scenario::trackHandles
  uint64_t handlesOpened = 0;
  // The step gate (StepThreads): the calls it holds, oldest first, by their id.
  struct Stepping {
    std::function<bool(const Call&)> holds;  // empty: not stepping
    struct Held {
      uint64_t id;
      size_t callIndex;
      bool released;
    };
    std::vector<Held> held;
    std::condition_variable changed;
  } stepping;
  // The names delivered of each open VISA list, by the thread walking it: each caller
  // gets a list of its own from the library, so a program's walk beside the system's
  // does not move the system's place. All lists carry the scenario's one handle.
  std::map<uint32_t, size_t> visaDelivered;
  // Logical names handed out by address stay valid for the whole process, whatever
  // later happens to the scenario; each text is kept once, however often it is asked for.
  std::set<std::string, std::less<>> handedOutNames;
  EntryIndex index;
};

// Never destroyed (StandInHub.cpp).
HubState& State();

// The hub's lock and every library's, for what a program changes or reads of the state.
class WholeHub {
 public:
  WholeHub()
      : state_(State()),
        hold_(state_.lock, state_.libraryLocks[0].lock, state_.libraryLocks[1].lock,
              state_.libraryLocks[2].lock) {}
  HubState& state() { return state_; }

 private:
  HubState& state_;
  std::scoped_lock<std::mutex, std::mutex, std::mutex, std::mutex> hold_;
};

template <typename T>
uint64_t Wide(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  }
}

// The text argument of a call: its first `const char*`.
inline const char* TextArgument() { return nullptr; }
template <typename First, typename... Rest>
const char* TextArgument(First first, Rest... rest) {
  if constexpr (std::is_same_v<First, const char*>) {
    return first;
  } else {
    return TextArgument(rest...);
  }
}

// One call in progress: logged when made and counted against the failure and throw
// rules, held at its gate if that is closed, and the hub's lock kept for the rest of the
// call. In the lean hub only its library's lock.
class CallScope {
 public:
  template <typename... Arguments>
  CallScope(Library library, const char* entryPoint, Arguments... arguments)
      : state_(State()),
        hold_(state_.lean ? state_.libraryLocks[static_cast<size_t>(library)].lock
                          : state_.lock) {
    if (!state_.lean) {
      Begin(library, entryPoint, TextArgument(arguments...), {Wide(arguments)...});
    }
  }
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // This call closes what other calls of `library` use: through `closed` (every VISA
  // call, when nullopt). Each such call in progress is noted as a call fault.
  void NoteCloseUnder(Library library, std::optional<uint64_t> closed);

  HubState& state() { return state_; }
  Scenario& scenario() { return state_.scenario; }

  // The call goes through a configuration handle that is not open (a close of one
  // included), and the scenario tracks handles.
  bool ThroughClosedHandle() const { return throughClosedHandle_; }

  // The status that a failure rule gave this call, which then does nothing else.
  const std::optional<int32_t>& injected() const { return injected_; }

  int32_t Return(int32_t result) {
    if (logged_) state_.calls[index_].result = result;
    return result;
  }

 private:
  // Logs the call, fires its rules (a throw rule throws here, before the call counts as
  // in progress) and holds it at its gate.
  void Begin(Library library, const char* entryPoint, const char* text,
             std::vector<uint64_t> arguments);

  HubState& state_;
  std::unique_lock<std::mutex> hold_;
  bool logged_ = false;
  size_t index_ = 0;
  uint64_t id_ = 0;
  std::optional<int32_t> injected_;
  bool throughClosedHandle_ = false;
};

// Waits the scenario's delay of `entryPoint`, if it has one, without the lock.
void PauseIfDelayed(const char* entryPoint);

// The scenario's hostile answer of `entryPoint` when it is of `kind`, else null.
inline const Hostile* HostileAnswer(const Scenario& scenario, std::string_view entryPoint,
                                    Hostile::Kind kind) {
  if (scenario.hostile.empty()) return nullptr;  // the usual case, at the cost of a test
  const auto found = scenario.hostile.find(entryPoint);
  return found != scenario.hostile.end() && found->second.kind == kind ? &found->second
                                                                        : nullptr;
}

// The entry point of the table for the stand-in behaviour `kBehaviour`, which takes the
// call in progress and the entry point's arguments and gives its answer.
template <Library kLibrary, const char* kName, auto kBehaviour, typename Function>
struct EntryPoint;

template <Library kLibrary, const char* kName, auto kBehaviour, typename... Arguments>
struct EntryPoint<kLibrary, kName, kBehaviour, int32_t (*)(Arguments...)> {
  static int32_t Answer(Arguments... arguments) {
    PauseIfDelayed(kName);
    CallScope call(kLibrary, kName, arguments...);
    if (call.injected().has_value()) return call.Return(*call.injected());
    if (call.ThroughClosedHandle()) return call.Return(kBadHandle);
    const std::optional<int32_t>& refused =
        call.scenario().libraryStatus[static_cast<size_t>(kLibrary)];
    if (refused.has_value()) return call.Return(*refused);
    if (const Hostile* status = HostileAnswer(call.scenario(), kName, Hostile::Kind::kStatus)) {
      return call.Return(status->value);
    }
    return call.Return(kBehaviour(call, arguments...));
  }
};

}  // namespace standin_backends::hub
