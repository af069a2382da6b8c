// The hub behind the stand-in back-end libraries: scenario, call log, gates and load
// counts (FakeBackends.h), and the exported table that the stand-ins find.
#include "tests/fakes/FakeBackends.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <map>
#include <set>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/Platform.h"
#include "tools/Exported.h"
#include "tools/backends/BackendHub.h"
#include "tools/backends/LibraryText.h"
#include "tools/host/FailureRules.h"
#include "tools/host/Gates.h"

namespace fakes {
namespace {

// A call in progress: what it goes through (the session or the configuration handle,
// its first argument; none for the opens and the VISA calls).
struct ActiveCall {
  uint64_t id;
  const char* entryPoint;
  Library library;
  std::optional<uint64_t> through;
  bool programVisa;  // a program's own VISA call (ProgramVisaCalls)
};

struct HubState {
  // One lock for everything below: calls are short, and a call held at a gate waits on
  // the lock, which gives it up.
  std::mutex lock;
  Scenario scenario;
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
  // The names delivered of each open VISA list, by the thread walking it: each caller
  // gets a list of its own from the library, so a program's walk beside the system's
  // does not move the system's place. All lists carry the scenario's one handle.
  std::map<uint32_t, size_t> visaDelivered;
  // Logical names handed out by address stay valid for the whole process, whatever
  // later happens to the scenario; each text is kept once, however often it is asked for.
  std::set<std::string, std::less<>> handedOutNames;
};

// Never destroyed: a worker thread of the system may still be inside the hub, held at a
// gate, while the test program's static objects are torn down at exit.
HubState& State() {
  alignas(HubState) static unsigned char storage[sizeof(HubState)];
  static HubState* const state = ::new (storage) HubState();
  return *state;
}

// Touched from DllMain under the loader lock, so plain atomics and no hub lock.
constinit std::array<std::atomic<int>, 3> loads{};
constinit std::array<std::atomic<int>, 3> unloads{};

// Nonzero while a PassGates stands on this thread.
constinit thread_local int passingGates = 0;
// Nonzero while a ProgramVisaCalls stands on this thread.
constinit thread_local int programVisaCalls = 0;

bool Opens(std::string_view entryPoint) {
  return entryPoint == "IviIni_OpenIniFile" ||
         entryPoint == "zoModInst_OpenInstalledDevicesSession";
}

template <typename T>
uint64_t Wide(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  }
}

// One call in progress: logged when made and counted against the failure and throw
// rules, held at its gate if that is closed, and the hub's lock kept for the rest of the
// call.
class CallScope {
 public:
  template <typename... Arguments>
  CallScope(Library library, const char* entryPoint, const char* text,
            Arguments... arguments)
      : state_(State()), hold_(state_.lock) {
    injected_ = state_.failures.Injected(entryPoint);
    const bool throws = state_.throws.Injected(entryPoint).has_value();
    state_.calls.push_back(Call{entryPoint,
                                library,
                                {Wide(arguments)...},
                                text != nullptr ? text : "",
                                std::nullopt,
                                injected_.has_value(),
                                throws});
    index_ = state_.calls.size() - 1;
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
    id_ = state_.nextCall++;
    state_.active.push_back(ActiveCall{id_, entryPoint, library, through,
                                       library == Library::Visa && programVisaCalls > 0});
    if (passingGates == 0) state_.gates.Pass(entryPoint, hold_);
  }
  ~CallScope() {
    std::erase_if(state_.active, [&](const ActiveCall& call) { return call.id == id_; });
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // This call closes what other calls of `library` use: through `closed` (every VISA
  // call, when nullopt). Each such call in progress is noted as a call fault.
  void NoteCloseUnder(Library library, std::optional<uint64_t> closed) {
    const Call& self = state_.calls[index_];
    for (const ActiveCall& other : state_.active) {
      if (other.id == id_ || other.library != library || other.programVisa) continue;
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

  HubState& state() { return state_; }
  Scenario& scenario() { return state_.scenario; }

  // The status that a failure rule gave this call, which then does nothing else.
  const std::optional<int32_t>& injected() const { return injected_; }

  int32_t Return(int32_t result) {
    state_.calls[index_].result = result;
    return result;
  }

  // The usual answer of a query: a failing `status` alone, or `value` written through
  // `out` (when there is one) and 0.
  template <typename T, typename V>
  int32_t WriteOrFail(int32_t status, T* out, V value) {
    if (status != 0) return Return(status);
    if (out != nullptr) *out = static_cast<T>(value);
    return Return(0);
  }

 private:
  HubState& state_;
  std::unique_lock<std::mutex> hold_;
  size_t index_ = 0;
  uint64_t id_ = 0;
  std::optional<int32_t> injected_;
};

// Opens an entry point's body: the call in progress as `call`, and the injected failure,
// when a rule gave one, as the whole answer.
#define IVINAMES_HUB_CALL(library, text, ...)                            \
  CallScope call(library, __func__, text __VA_OPT__(, ) __VA_ARGS__);     \
  if (call.injected().has_value()) return call.Return(*call.injected())

using standin_backends::WriteText;
using standin_backends::WriteVisaName;

const LogicalName* FindEntry(const Scenario& scenario, std::string LogicalName::*field,
                             const char* value) {
  if (value == nullptr) return nullptr;
  for (const LogicalName& entry : scenario.logicalNames) {
    if (entry.*field == value) return &entry;
  }
  return nullptr;
}

// The four text reads of the configuration library differ only in the field they
// match, the text they give and the status that stands for a failure.
int32_t ReadEntryText(CallScope& call, std::string LogicalName::*key, const char* value,
                      std::string LogicalName::*text, int32_t LogicalName::*status,
                      char* buffer, int32_t size) {
  const LogicalName* entry = FindEntry(call.scenario(), key, value);
  if (entry == nullptr) return call.Return(kUnknownName);
  if (entry->*status != 0) return call.Return(entry->*status);
  WriteText(entry->*text, buffer, size);
  return call.Return(0);
}

bool SessionOpen(const HubState& state, uint32_t session) {
  return std::find(state.openSessions.begin(), state.openSessions.end(), session) !=
         state.openSessions.end();
}

// The entry points, under the names of the libraries' own.
namespace hub {

constexpr Library kConfig = Library::Configuration;
constexpr Library kVisa = Library::Visa;
constexpr Library kModular = Library::Modular;

int32_t IviIni_OpenIniFile(void* first, IviConfigHandle* handle) {
  IVINAMES_HUB_CALL(kConfig, nullptr, first, handle);
  const Scenario& s = call.scenario();
  return call.WriteOrFail(s.openStatus, handle, reinterpret_cast<IviConfigHandle>(s.openHandle));
}

int32_t IviIni_ConfigurationChanged(IviConfigHandle handle, uint8_t* changed) {
  IVINAMES_HUB_CALL(kConfig, nullptr, handle, changed);
  const Scenario& s = call.scenario();
  return call.WriteOrFail(s.configurationChangedStatus, changed, s.configurationChanged);
}

int32_t IviIni_ReloadConfiguration(IviConfigHandle handle) {
  IVINAMES_HUB_CALL(kConfig, nullptr, handle);
  return call.Return(call.scenario().reloadStatus);
}

int32_t IviIni_CloseIniFile(IviConfigHandle handle, uint8_t flag) {
  IVINAMES_HUB_CALL(kConfig, nullptr, handle, flag);
  call.NoteCloseUnder(kConfig, Wide(handle));
  return call.Return(call.scenario().closeStatus);
}

int32_t IviIni_GetNumberOfLogicalNames(IviConfigHandle handle, int32_t* count) {
  IVINAMES_HUB_CALL(kConfig, nullptr, handle, count);
  const Scenario& s = call.scenario();
  return call.WriteOrFail(s.countStatus, count, s.logicalNames.size());
}

int32_t IviIni_GetNthLogicalName(IviConfigHandle handle, int32_t index,
                                 const char** name) {
  IVINAMES_HUB_CALL(kConfig, nullptr, handle, index, name);
  const Scenario& s = call.scenario();
  if (index < 1 || static_cast<size_t>(index) > s.logicalNames.size()) {
    return call.Return(s.badIndexStatus);
  }
  const LogicalName& entry = s.logicalNames[static_cast<size_t>(index) - 1];
  if (entry.nameStatus != 0) return call.Return(entry.nameStatus);
  if (name != nullptr) *name = call.state().handedOutNames.insert(entry.name).first->c_str();
  return call.Return(0);
}

int32_t IviIni_GetLogicalNameVI(IviConfigHandle handle, const char* logicalName,
                                char* buffer, int32_t size) {
  IVINAMES_HUB_CALL(kConfig, logicalName, handle, logicalName, buffer, size);
  return ReadEntryText(call, &LogicalName::name, logicalName, &LogicalName::vi,
                       &LogicalName::viStatus, buffer, size);
}

int32_t IviIni_GetVIDriver(IviConfigHandle handle, const char* viName, char* buffer,
                           int32_t size) {
  IVINAMES_HUB_CALL(kConfig, viName, handle, viName, buffer, size);
  return ReadEntryText(call, &LogicalName::vi, viName, &LogicalName::driver,
                       &LogicalName::driverStatus, buffer, size);
}

int32_t IviIni_GetDriverClass(IviConfigHandle handle, const char* driverName,
                              char* buffer, int32_t size) {
  IVINAMES_HUB_CALL(kConfig, driverName, handle, driverName, buffer, size);
  return ReadEntryText(call, &LogicalName::driver, driverName, &LogicalName::driverClass,
                       &LogicalName::classStatus, buffer, size);
}

int32_t IviIni_GetDriverClassCount(void* first, void* second, void* third) {
  IVINAMES_HUB_CALL(kConfig, nullptr, first, second, third);
  return call.Return(call.scenario().driverClassCountStatus);
}

int32_t IviIni_GetDriverClassByIndex(void* first, void* second, int32_t third,
                                     void* fourth, int32_t fifth) {
  IVINAMES_HUB_CALL(kConfig, nullptr, first, second, third, fourth, fifth);
  return call.Return(call.scenario().driverClassByIndexStatus);
}

int32_t IviIni_GetDriverPrefix(IviConfigHandle handle, const char* driverName,
                               char* buffer, int32_t size) {
  IVINAMES_HUB_CALL(kConfig, driverName, handle, driverName, buffer, size);
  return ReadEntryText(call, &LogicalName::driver, driverName, &LogicalName::prefix,
                       &LogicalName::prefixStatus, buffer, size);
}

int32_t IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list) {
  IVINAMES_HUB_CALL(kVisa, nullptr, count, firstName, list);
  HubState& state = call.state();
  const Scenario& s = state.scenario;
  if (s.firstVisaStatus != 0) return call.Return(s.firstVisaStatus);
  if (s.visaNames.empty()) return call.Return(kNoVisaNames);
  if (count != nullptr) {
    *count = s.visaCount >= 0 ? s.visaCount : static_cast<int32_t>(s.visaNames.size());
  }
  WriteVisaName(s.visaNames.front(), firstName);
  if (list != nullptr) *list = s.visaList;
  state.visaDelivered[platform::CurrentThreadId()] = 1;
  return call.Return(0);
}

int32_t IviIni_GetNextVisaName(uint32_t list, char* name) {
  IVINAMES_HUB_CALL(kVisa, nullptr, list, name);
  HubState& state = call.state();
  const Scenario& s = state.scenario;
  const auto open = state.visaDelivered.find(platform::CurrentThreadId());
  if (open == state.visaDelivered.end() || list != s.visaList) return call.Return(kBadList);
  size_t& delivered = open->second;
  if (s.visaFailAfter >= 1 && delivered >= static_cast<size_t>(s.visaFailAfter)) {
    return call.Return(s.visaFailStatus);
  }
  if (delivered >= s.visaNames.size()) return call.Return(kEndOfList);
  WriteVisaName(s.visaNames[delivered++], name);
  return call.Return(0);
}

int32_t IviIni_CloseVisaNameList(uint32_t list) {
  IVINAMES_HUB_CALL(kVisa, nullptr, list);
  HubState& state = call.state();
  const auto open = state.visaDelivered.find(platform::CurrentThreadId());
  if (open == state.visaDelivered.end() || list != state.scenario.visaList) {
    return call.Return(kBadList);
  }
  state.visaDelivered.erase(open);
  return call.Return(state.scenario.closeVisaListStatus);
}

int32_t IviIni_GetVisaRefreshNeeded(uint16_t* needed) {
  IVINAMES_HUB_CALL(kVisa, nullptr, needed);
  const Scenario& s = call.scenario();
  return call.WriteOrFail(s.visaRefreshNeededStatus, needed, s.visaRefreshNeeded);
}

int32_t IviIni_InitializeRsrcMgr() {
  IVINAMES_HUB_CALL(kVisa, nullptr);
  Scenario& s = call.scenario();
  s.rsrcMgr = s.rsrcMgrAfterInitialize;
  return call.Return(s.initializeStatus);
}

int32_t IviIni_GetRsrcMgr() {
  IVINAMES_HUB_CALL(kVisa, nullptr);
  return call.Return(call.scenario().rsrcMgr);
}

int32_t IviIni_CleanupRsrcMgr() {
  IVINAMES_HUB_CALL(kVisa, nullptr);
  call.NoteCloseUnder(kVisa, std::nullopt);
  Scenario& s = call.scenario();
  s.rsrcMgr = 0;
  return call.Return(s.cleanupStatus);
}

int32_t zoModInst_OpenInstalledDevicesSession(const char* driver, uint32_t* session,
                                              int32_t* count) {
  IVINAMES_HUB_CALL(kModular, driver, driver, session, count);
  HubState& state = call.state();
  const Scenario& s = state.scenario;
  if (driver == nullptr || std::strcmp(driver, "zoModularInstrument") != 0) {
    return call.Return(kUnknownName);
  }
  if (s.openSessionStatus != 0) return call.Return(s.openSessionStatus);
  const uint32_t opened = s.firstSession + state.sessionsOpened++;
  state.openSessions.push_back(opened);
  if (session != nullptr) *session = opened;
  if (count != nullptr) *count = static_cast<int32_t>(s.devices.size());
  return call.Return(0);
}

int32_t zoModInst_GetInstalledDeviceAttributeViString(uint32_t session, int32_t index,
                                                      int32_t attribute, int32_t size,
                                                      char* buffer) {
  IVINAMES_HUB_CALL(kModular, nullptr, session, index, attribute, size, buffer);
  const Scenario& s = call.scenario();
  if (!SessionOpen(call.state(), session)) return call.Return(kBadSession);
  if (index < 0 || static_cast<size_t>(index) >= s.devices.size()) {
    return call.Return(s.badIndexStatus);
  }
  const Device& device = s.devices[static_cast<size_t>(index)];
  const DeviceAttribute* read = attribute == 0   ? &device.name
                                : attribute == 3 ? &device.deviceClass
                                : attribute == 4 ? &device.prefix
                                                 : nullptr;
  if (read == nullptr) return call.Return(s.badIndexStatus);
  const int32_t needed = static_cast<int32_t>(read->text.size()) + 1;
  if (size == 0 || buffer == nullptr) {
    return call.Return(read->probeSize == -1 ? needed : read->probeSize);
  }
  if (read->status != 0) return call.Return(read->status);
  WriteText(read->text, buffer, size);
  return call.Return(size >= needed ? 0 : needed);
}

int32_t zoModInst_GetInstalledDeviceAttributeViInt32(uint32_t session, int32_t index,
                                                     int32_t attribute, int32_t* value) {
  IVINAMES_HUB_CALL(kModular, nullptr, session, index, attribute, value);
  return call.Return(call.scenario().badIndexStatus);
}

int32_t zoModInst_CloseInstalledDevicesSession(uint32_t session) {
  IVINAMES_HUB_CALL(kModular, nullptr, session);
  call.NoteCloseUnder(kModular, Wide(session));
  HubState& state = call.state();
  if (!SessionOpen(state, session)) return call.Return(kBadSession);
  if (state.scenario.closeSessionStatus != 0) {
    return call.Return(state.scenario.closeSessionStatus);
  }
  std::erase(state.openSessions, session);
  return call.Return(0);
}

int32_t zoModInst_IsConfigurationCurrent(uint32_t session, uint16_t* current) {
  IVINAMES_HUB_CALL(kModular, nullptr, session, current);
  const Scenario& s = call.scenario();
  return call.WriteOrFail(s.configurationCurrentStatus, current, s.configurationCurrent);
}

void LibraryLoaded(int32_t library) {
  if (library >= 0 && library < 3) ++loads[static_cast<size_t>(library)];
}

void LibraryUnloaded(int32_t library) {
  if (library >= 0 && library < 3) ++unloads[static_cast<size_t>(library)];
}

}  // namespace hub

#undef IVINAMES_HUB_CALL

// The entry-point names of each library, for LibraryOf.
#define IVINAMES_NAME(name) #name,
constexpr const char* kConfigurationNames[] = {
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_NAME)};
constexpr const char* kVisaNames[] = {IVINAMES_VISA_ENTRY_POINTS(IVINAMES_NAME)};
constexpr const char* kModularNames[] = {IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_NAME)};
#undef IVINAMES_NAME

template <size_t N>
bool Contains(const char* const (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

std::string LackingFolder(std::string_view entryPoint) {
  return "no_" + std::string(entryPoint);
}

#if defined(_WIN32)
bool SelectBackends(std::string_view folder) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  std::string directory(path, length);
  directory.erase(directory.find_last_of("\\/") + 1);
  directory += "backends\\";
  directory += folder;
  const DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  return SetDllDirectoryA(directory.c_str()) != 0;
}
#else
// The test programs carry the run path "." (tests/CMakeLists.txt), so the dynamic
// loader's search of a bare name ends in the current folder: making the chosen folder
// current chooses the libraries, from then on, as SetDllDirectoryA does on Windows.
bool SelectBackends(std::string_view folder) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  std::string directory(path, static_cast<size_t>(length));
  directory.erase(directory.find_last_of('/') + 1);
  directory += "backends/";
  directory += folder;
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return chdir(directory.c_str()) == 0;
}
#endif

void SetScenario(Scenario scenario) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.scenario = std::move(scenario);
}

void ChangeScenario(const std::function<void(Scenario&)>& change) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  change(state.scenario);
}

std::vector<uint32_t> OpenSessions() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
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
  return state.gates.WaitUntilHeld(entryPoint, calls, timeout, hold);
}

void Release(std::string_view entryPoint) {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.gates.Open(entryPoint);
}

PassGates::PassGates() { ++passingGates; }
PassGates::~PassGates() { --passingGates; }

ProgramVisaCalls::ProgramVisaCalls() { ++programVisaCalls; }
ProgramVisaCalls::~ProgramVisaCalls() { --programVisaCalls; }

std::vector<std::string> CallFaults() {
  HubState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.callFaults;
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
  state.throws.Add({std::string(entryPoint)}, 0, nth);
}

int LoadCount(Library library) { return loads[static_cast<size_t>(library)].load(); }

int UnloadCount(Library library) { return unloads[static_cast<size_t>(library)].load(); }

int ReleaseAllReferences(Library library) {
  const platform::Module module = platform::LoadedModule(FileName(library));
  if (module == nullptr) return 0;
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
      return "stalwen.dll";
    case Library::Visa:
      return "stalwen_visa.dll";
    case Library::Modular:
      return "zoModInst_64.dll";
  }
  return "";
}

std::optional<Library> LibraryOf(std::string_view entryPoint) {
  if (Contains(kConfigurationNames, entryPoint)) return Library::Configuration;
  if (Contains(kVisaNames, entryPoint)) return Library::Visa;
  if (Contains(kModularNames, entryPoint)) return Library::Modular;
  return std::nullopt;
}

}  // namespace fakes

// The table that the stand-ins look up in the test program.
#define IVINAMES_HUB_ENTRY(name) .name = &fakes::hub::name,
extern "C" {
extern IVINAMES_EXPORTED const IviNamesBackendHubTable IviNamesBackendHub;
constinit const IviNamesBackendHubTable IviNamesBackendHub = {
    .libraryLoaded = &fakes::hub::LibraryLoaded,
    .libraryUnloaded = &fakes::hub::LibraryUnloaded,
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_HUB_ENTRY)
        IVINAMES_VISA_ENTRY_POINTS(IVINAMES_HUB_ENTRY)
            IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_HUB_ENTRY)};
}
#undef IVINAMES_HUB_ENTRY
