// The hub's state and what a program asks of it (StandInHub.h); the entry points
// themselves are StandInEntryPoints.cpp.
#include "tools/backends/StandInHub.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Platform.h"
#include "tools/backends/BackendHub.h"
#include "tools/backends/HubCall.h"

namespace standin_backends {
namespace hub {
namespace {

// Touched from DllMain under the loader lock, so plain atomics and no hub lock.
constinit std::array<std::atomic<int>, 3> loads{};
constinit std::array<std::atomic<int>, 3> unloads{};

// How many of each ThreadMark stand on this thread, by ThreadMarkKind.
constinit thread_local std::array<int, 2> threadMarks{};

int Marks(ThreadMarkKind kind) { return threadMarks[static_cast<size_t>(kind)]; }

// These two calls make a handle or session rather than use one, so Begin must not take their first
// argument for something that a close could pull away.
bool Opens(std::string_view entryPoint) {
  return entryPoint == "IviIni_OpenIniFile" ||
         entryPoint == "zoModInst_OpenInstalledDevicesSession";
}

// The configuration library's calls whose first argument is not a configuration handle.
bool TakesNoHandle(std::string_view entryPoint) {
  return entryPoint == "IviIni_OpenIniFile" || entryPoint == "IviIni_GetDriverClassCount" ||
         entryPoint == "IviIni_GetDriverClassByIndex";
}

// Holds the call `id` (the log's `callIndex`) at the step gate while stepping, until Step
// lets it or stepping stops.
void PassStepGate(HubState& state, uint64_t id, size_t callIndex,
                  std::unique_lock<std::mutex>& hold) {
  HubState::Stepping& stepping = state.stepping;
  if (!stepping.holds || !stepping.holds(state.calls[callIndex])) return;
  stepping.held.push_back({id, callIndex, false});
  stepping.changed.notify_all();
  const auto mine = [&] {
    return std::find_if(stepping.held.begin(), stepping.held.end(),
                        [&](const HubState::Stepping::Held& held) { return held.id == id; });
  };
  stepping.changed.wait(hold, [&] { return !stepping.holds || mine()->released; });
  stepping.held.erase(mine());
}

// A store this small is searched entry by entry.
constexpr size_t kIndexedFrom = 32;
// A field with this few texts is searched in a row rather than hashed.
constexpr size_t kFewTexts = 8;
// Indexed by EntryIndex::Key, so the order here has to match the values of that enumeration.
constexpr std::string LogicalName::*kKeyFields[] = {&LogicalName::name, &LogicalName::vi,
                                                    &LogicalName::driver};

}  // namespace

// Never destroyed: a worker thread of the system may still be inside the hub, held at a
// gate, while the program's static objects are torn down at exit.
HubState& State() {
  // Placement new into static bytes registers no destructor to run at exit. The alignas is needed
  // because a plain byte array promises only byte alignment, and the static pointer makes the
  // construction happen once even when several threads come first together.
  alignas(HubState) static unsigned char storage[sizeof(HubState)];
  static HubState* const state = ::new (storage) HubState();
  return *state;
}

void LibraryLoaded(int32_t library) {
  if (library >= 0 && library < 3) ++loads[static_cast<size_t>(library)];
}

void LibraryUnloaded(int32_t library) {
  if (library >= 0 && library < 3) ++unloads[static_cast<size_t>(library)];
}

void EntryIndex::Build(const std::vector<LogicalName>& entries) {
  for (auto& index : byKey_) index.clear();
  for (auto& few : few_) few.clear();
  last_ = 0;
  // Below 32 entries the maps stay empty and Find reads the store directly. From 32 on they hold
  // views into the strings of the entries, so Build has to run again after any change to them.
  built_ = entries.size() >= kIndexedFrom;
  if (!built_) return;
  for (size_t key = 0; key < byKey_.size(); ++key) {
    std::unordered_map<std::string_view, size_t>& index = byKey_[key];
    if (key != kDriver) index.reserve(entries.size());  // few drivers serve many names
    // try_emplace keeps the first entry of a text.
    isFirst_[key].assign(entries.size(), false);
    for (size_t k = 0; k < entries.size(); ++k) {
      // If entries 0 and 5 share a driver, the index keeps 0, and of the two only entry 0 is
      // marked in isFirst_.
      if (index.try_emplace(entries[k].*kKeyFields[key], k).second) isFirst_[key][k] = true;
    }
    // With 40 names on 3 drivers, the driver index becomes a row of 3 pairs. The map is then
    // emptied, since Find uses the row whenever it holds anything.
    if (index.size() <= kFewTexts) {
      few_[key].assign(index.begin(), index.end());
      index.clear();
    }
  }
}

const LogicalName* EntryIndex::Find(const std::vector<LogicalName>& entries, Key key,
                                    std::string_view text) const {
  if (!built_) {
    for (const LogicalName& entry : entries) {
      if (entry.*kKeyFields[key] == text) return &entry;
    }
    return nullptr;
  }
  // A walk from name to VI to driver tends to stay on one entry, so the last one found is tried
  // first. The isFirst_ test guards against duplicates: without it, a remembered entry 5 could
  // answer for a driver whose first entry is 0.
  if (isFirst_[key][last_] && entries[last_].*kKeyFields[key] == text) return &entries[last_];
  // The row holds every text of the field, so a miss here is final. A hit leaves last_ on the
  // entry of the last map search.
  if (!few_[key].empty()) {
    for (const First& first : few_[key]) {
      if (first.first == text) return &entries[first.second];
    }
    return nullptr;
  }
  const auto found = byKey_[key].find(text);
  if (found == byKey_[key].end()) return nullptr;
  last_ = found->second;
  return &entries[last_];
}

void CallScope::Begin(Library library, const char* entryPoint, const char* text,
                      std::vector<uint64_t> arguments) {
  injected_ = state_.failures.Injected(entryPoint);
  const bool throws = state_.throws.Injected(entryPoint).has_value();
  state_.calls.push_back(Call{entryPoint,
                              library,
                              std::move(arguments),
                              text != nullptr ? text : "",
                              std::nullopt,
                              injected_.has_value(),
                              throws});
  index_ = state_.calls.size() - 1;
  logged_ = true;
  if (throws) {
    // Thrown before the call counts as in progress; the lock goes with `hold_`.
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            entryPoint);
  }
  const std::vector<uint64_t>& logged = state_.calls[index_].arguments;
  std::optional<uint64_t> through;
  if (library != Library::Visa && !Opens(entryPoint) && !logged.empty()) {
    through = logged.front();
  }
  if (library == Library::Configuration && state_.scenario.trackHandles &&
      !TakesNoHandle(entryPoint) && !logged.empty() && logged.front() != 0) {
    throughClosedHandle_ = std::find(state_.openHandles.begin(), state_.openHandles.end(),
                                     logged.front()) == state_.openHandles.end();
  }
  id_ = ++state_.nextCall;
  const bool programVisa =
      library == Library::Visa && Marks(ThreadMarkKind::kProgramVisaCalls) > 0;
  state_.active.push_back(ActiveCall{id_, entryPoint, library, through, programVisa});
  if (Marks(ThreadMarkKind::kPassGates) == 0) {
    PassStepGate(state_, id_, index_, hold_);
    state_.gates.Pass(entryPoint, hold_);
  }
}

CallScope::~CallScope() {
  if (id_ != 0) {
    std::erase_if(state_.active, [&](const ActiveCall& call) { return call.id == id_; });
  }
}

void CallScope::NoteCloseUnder(Library library, std::optional<uint64_t> closed) {
  if (!logged_) return;
  const Call& self = state_.calls[index_];
  for (const ActiveCall& other : state_.active) {
    // The close itself is in the active list too and has to be passed over.
    if (other.id == id_ || other.library != library || other.programVisa) continue;
    // A close of 0x2A concerns only calls that go through 0x2A; an open, which goes through
    // nothing, does not match. Without a closed value every remaining call of the library counts.
    if (closed.has_value() && other.through != closed) continue;
    char through[32] = "";
    if (closed.has_value()) {
      std::snprintf(through, sizeof through, "0x%llX",
                    static_cast<unsigned long long>(*closed));
    }
    state_.callFaults.push_back(self.entryPoint + "(" + through + ") while " +
                                other.entryPoint + " was in progress");
  }
}

void PauseIfDelayed(const char* entryPoint) {
  HubState& state = State();
  // Spares calls the lock when no delay is set. Relaxed order is enough, as the flag only says
  // whether to look, and the delays themselves are read under the lock.
  if (!state.delayed.load(std::memory_order_relaxed)) return;
  std::chrono::milliseconds delay{0};
  {
    // The delay is copied out and the lock dropped before the sleep, so other threads' calls go on
    // meanwhile.
    std::lock_guard<std::mutex> hold(state.lock);
    const auto found = state.scenario.delays.find(std::string_view(entryPoint));
    if (found != state.scenario.delays.end()) delay = found->second;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

}  // namespace hub

namespace {

using hub::HubState;
using hub::State;
using hub::WholeHub;

// After any change of the scenario, under the lock.
void ScenarioChanged(HubState& state) {
  // The index holds views into logicalNames, which would dangle or miss entries if a change went
  // without a rebuild.
  state.index.Build(state.scenario.logicalNames);
  state.delayed = !state.lean && !state.scenario.delays.empty();
}

template <size_t N>
bool Contains(const char* const (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

void SetScenario(Scenario scenario) {
  WholeHub hold;
  HubState& state = hold.state();
  state.scenario = std::move(scenario);
  ScenarioChanged(state);
}

void SetLean() {
  WholeHub hold;
  HubState& state = hold.state();
  state.lean = true;
  ScenarioChanged(state);
}

void ChangeScenario(const std::function<void(Scenario&)>& change) {
  WholeHub hold;
  HubState& state = hold.state();
  // The callback runs with the hub's lock held, and one thread cannot take a std::mutex twice, so
  // it must not call Calls, Hold or the other functions here that lock.
  change(state.scenario);
  ScenarioChanged(state);
}

std::vector<uint32_t> OpenSessions() {
  WholeHub hold;
  HubState& state = hold.state();
  return state.openSessions;
}

std::vector<Call> Calls() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.calls;
}

std::vector<Call> Calls(std::string_view entryPoint) {
  std::vector<Call> calls = Calls();
  std::erase_if(calls, [&](const Call& call) { return call.entryPoint != entryPoint; });
  return calls;
}

std::vector<Call> Calls(Library library) {
  std::vector<Call> calls = Calls();
  std::erase_if(calls, [&](const Call& call) { return call.library != library; });
  return calls;
}

void ClearCalls() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.calls.clear();
}

void Hold(std::string_view entryPoint) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.gates.Close(entryPoint);
}

bool WaitUntilHeld(std::string_view entryPoint, int calls,
                   std::chrono::milliseconds timeout) {
  HubState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  // The wait has to give up the lock, or no call could reach the gate, hence a unique_lock.
  return state.gates.WaitUntilHeld(entryPoint, calls, timeout, hold);
}

void Release(std::string_view entryPoint) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.gates.Open(entryPoint);
}

template <ThreadMarkKind kKind>
ThreadMark<kKind>::ThreadMark() {
  // A count rather than a flag, so marks of one kind can nest. It belongs to the thread, so a mark
  // has to be destroyed on the thread that made it.
  ++hub::threadMarks[static_cast<size_t>(kKind)];
}
template <ThreadMarkKind kKind>
ThreadMark<kKind>::~ThreadMark() {
  --hub::threadMarks[static_cast<size_t>(kKind)];
}
// The constructor and destructor are defined only here, so each kind needs its own instantiation
// for other files to link.
template class ThreadMark<ThreadMarkKind::kPassGates>;
template class ThreadMark<ThreadMarkKind::kProgramVisaCalls>;

std::vector<std::string> CallFaults() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.callFaults;
}

void StepThreads(std::function<bool(const Call&)> holds) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.stepping.holds = std::move(holds);
  state.stepping.changed.notify_all();
}

void StopStepping() { StepThreads(nullptr); }

int StepHeld(Library library) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  int held = 0;
  for (const HubState::Stepping::Held& call : state.stepping.held) {
    if (!call.released && state.calls[call.callIndex].library == library) ++held;
  }
  return held;
}

bool Step(Library library) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  for (HubState::Stepping::Held& call : state.stepping.held) {
    if (!call.released && state.calls[call.callIndex].library == library) {
      call.released = true;
      state.stepping.changed.notify_all();
      return true;
    }
  }
  return false;
}

std::vector<uint64_t> OpenHandles() {
  WholeHub hold;
  return hold.state().openHandles;
}

int HeldCalls(std::string_view entryPoint) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.gates.Held(entryPoint);
}

void FailCall(std::string_view entryPoint, int32_t status, unsigned nth) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.failures.Add({std::string(entryPoint)}, status, nth);
}

void FailAnyCall(int32_t status, unsigned nth) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // An empty list of names makes the rule cover every entry point.
  state.failures.Add({}, status, nth);
}

void ClearFailures() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.failures.Clear();
  state.throws.Clear();
}

void ThrowFromCall(std::string_view entryPoint, unsigned nth) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The 0 is a filler: Begin only asks whether a throw rule matched, not for its status.
  state.throws.Add({std::string(entryPoint)}, 0, nth);
}

int LoadCount(Library library) { return hub::loads[static_cast<size_t>(library)].load(); }

int UnloadCount(Library library) { return hub::unloads[static_cast<size_t>(library)].load(); }

int ReleaseAllReferences(Library library) {
  const platform::Module module = platform::LoadedModule(FileName(library));
  if (module == nullptr) return 0;
  // Earlier releases may have counted already, so the loop looks for a change from this number
  // rather than from 0. The last release runs the library's detach code, which reaches
  // LibraryUnloaded: with three references, the third pass ends the loop and 3 is returned.
  const int unloadsBefore = UnloadCount(library);
  int references = 0;
  // Bounded, in case the library never reports its unloading.
  while (references < 100000 && UnloadCount(library) == unloadsBefore) {
    platform::ReleaseLibrary(module);
    ++references;
  }
  return references;
}

const char* FileName(Library library) {
  switch (library) {
    case Library::Configuration:
      return kConfigurationLibraryFile;
    case Library::Visa:
      return kVisaLibraryFile;
    case Library::Modular:
      return kModularLibraryFile;
  }
  return "";
}

std::optional<Library> LibraryOf(std::string_view entryPoint) {
  if (Contains(kConfigurationEntryPointNames, entryPoint)) return Library::Configuration;
  if (Contains(kVisaEntryPointNames, entryPoint)) return Library::Visa;
  if (Contains(kModularEntryPointNames, entryPoint)) return Library::Modular;
  return std::nullopt;
}

}  // namespace standin_backends
