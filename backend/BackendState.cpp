// The one back-end state: the binders, the shared configuration handle and session,
// the resource manager, and the operations on them that the rest of the system uses.
#include "backend/BackendState.h"

#include "backend/ResourceManager.h"
#include "diagnostics/BindingTrace.h"
#include "diagnostics/StepTrace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <new>
#include <string>

namespace backend {

// The binders' access to the entry points' addresses.
struct EntryPointStore {
  template <typename Function>
  static void Store(EntryPoint<Function>& entry, Function address) {
    entry.address_.store(address, std::memory_order_release);
  }
};

namespace {

constexpr char kModularDriver[] = "zoModularInstrument";

int32_t CloseConfigurationNow(IviConfigHandle handle);
int32_t CloseSessionNow(uint32_t session);
int32_t CleanUpManagerNow();

struct State {
  ConfigurationEntryPoints config;
  VisaEntryPoints visa;
  ModularEntryPoints modular;
  // Published (release) only once all of the library's entry points are stored.
  std::atomic<platform::Module> configLibrary{nullptr};
  std::atomic<platform::Module> visaLibrary{nullptr};

  SharedHandle<IviConfigHandle> configHandle{&CloseConfigurationNow};
  SharedHandle<uint32_t> session{&CloseSessionNow};
  ResourceManager manager{&CleanUpManagerNow};
  // The claim of a reload and rebuild of the logical names (RunStoreRebuild).
  platform::Mutex rebuildLock;
  bool rebuilding GUARDED_BY(rebuildLock) = false;
  bool rebuildAgain GUARDED_BY(rebuildLock) = false;
  std::atomic<bool> visaChangeNoted{false};
  std::atomic<bool> deviceChangeNoted{false};
};

State& TheState() {
  // Made on first use (thread-safe, and nothing but zero stores) and never destroyed: a
  // worker thread may still use it while a program's static objects are torn down at
  // exit.
  alignas(State) static unsigned char storage[sizeof(State)];
  static State* const instance = ::new (storage) State();
  return *instance;
}

int32_t CloseConfigurationNow(IviConfigHandle handle) {
  const auto close = TheState().config.IviIni_CloseIniFile.Get();
  return close != nullptr ? close(handle, 0) : 0;
}

int32_t CloseSessionNow(uint32_t session) {
  const auto close = TheState().modular.zoModInst_CloseInstalledDevicesSession.Get();
  return close != nullptr ? close(session) : 0;
}

int32_t CleanUpManagerNow() {
  const auto cleanUp = TheState().visa.IviIni_CleanupRsrcMgr.Get();
  return cleanUp != nullptr ? cleanUp() : 0;
}

template <size_t N>
bool FindAll(platform::Module module, const char* const (&names)[N],
             std::array<platform::Symbol, N>& found) {
  for (size_t i = 0; i < N; ++i) {
    found[i] = platform::FindExport(module, names[i]);
    if (found[i] == nullptr) {
      diagnostics::TraceBinding({.module = module, .missing = names[i]});
      return false;
    }
  }
  return true;
}

// LookUpAll finds every entry point of one library, in list order, and stores them only
// once all were found, so that no caller can pick up an address of a library that is
// about to be released. Two binders of one library at once load the same module and so
// store the same addresses. ClearAll sets them all to none.
#define IVINAMES_STORE(name) \
  EntryPointStore::Store(entries.name, reinterpret_cast<name##Function>(found[next++]));
#define IVINAMES_CLEAR(name) EntryPointStore::Store(entries.name, name##Function{nullptr});
#define IVINAMES_ENTRY_POINT_OPERATIONS(Type, LIST, kNames)        \
  bool LookUpAll(platform::Module module, Type& entries) {         \
    std::array<platform::Symbol, std::size(kNames)> found{};       \
    if (!FindAll(module, kNames, found)) return false;             \
    size_t next = 0;                                               \
    LIST(IVINAMES_STORE)                                           \
    return true;                                                   \
  }                                                                \
  void ClearAll(Type& entries) { LIST(IVINAMES_CLEAR) }

IVINAMES_ENTRY_POINT_OPERATIONS(ConfigurationEntryPoints, IVINAMES_CONFIGURATION_ENTRY_POINTS,
                                kConfigurationEntryPointNames)
IVINAMES_ENTRY_POINT_OPERATIONS(VisaEntryPoints, IVINAMES_VISA_ENTRY_POINTS,
                                kVisaEntryPointNames)
IVINAMES_ENTRY_POINT_OPERATIONS(ModularEntryPoints, IVINAMES_MODULAR_ENTRY_POINTS,
                                kModularEntryPointNames)

#undef IVINAMES_ENTRY_POINT_OPERATIONS
#undef IVINAMES_CLEAR
#undef IVINAMES_STORE

// Loads `file` and looks up all of `entries`; gives the library back again and leaves
// every entry point none when one is missing. Empty when the library is not usable.
// The library is looked for in fixed folders, never in the current one: a copy planted
// beside a document the host opened must not run in the host.
template <typename EntryPoints>
platform::LibraryReference LoadAll(const char* file, EntryPoints& entries) {
  const int64_t started = diagnostics::BindingStarted();
  std::string failed;
  platform::LibraryReference library(platform::LoadLibraryBySearch(file, &failed));
  if (!library) {
    diagnostics::TraceBinding({.library = file,
                               .failedPath = failed.empty() ? nullptr : failed.c_str(),
                               .started = started});
    return library;
  }
  if (!LookUpAll(library.Get(), entries)) {
    ClearAll(entries);
    return platform::LibraryReference();
  }
  diagnostics::TraceBinding({.library = file, .module = library.Get(), .started = started});
  return library;
}

// The configuration and VISA-name libraries: bound once, for the life of the process.
// No lock: a thread that finds the library not yet bound loads it itself rather than
// wait for another thread's load.
template <typename EntryPoints>
int32_t BindOnce(std::atomic<platform::Module>& library, const char* file,
                 EntryPoints& entries) {
  // Acquire pairs with the release below: whoever sees the library bound also sees all
  // its entry points.
  if (library.load(std::memory_order_acquire) != nullptr) return 0;
  platform::LibraryReference loaded = LoadAll(file, entries);
  if (!loaded) return -1;
  platform::Module expected = nullptr;
  // A bound library is never given back. Bound by another thread meanwhile, to this
  // same module, the reference goes back with `loaded`: one is enough.
  if (library.compare_exchange_strong(expected, loaded.Get(), std::memory_order_acq_rel)) {
    loaded.Detach();
  }
  return 0;
}

// Opens the store into a fresh handle and makes it configHandle unless one is open by
// then; `held` receives a lease on configHandle as it then stands.
int32_t OpenConfiguration(ConfigurationLease* held) {
  State& state = TheState();
  *held = state.configHandle.Take();
  if (*held) return 0;
  const auto open = state.config.IviIni_OpenIniFile.Get();
  if (open == nullptr) return 0;
  IviConfigHandle opened = nullptr;
  const int32_t status = open(nullptr, &opened);
  // Whatever the library wrote stands, as if it had written configHandle itself; a
  // failed open that wrote nothing leaves it 0.
  if (opened != nullptr) *held = state.configHandle.PublishIfNone(opened);
  return status;
}

}  // namespace

const ConfigurationEntryPoints& ConfigurationEntries() { return TheState().config; }
const VisaEntryPoints& VisaEntries() { return TheState().visa; }
const ModularEntryPoints& ModularEntries() { return TheState().modular; }

int32_t BindConfigurationLibrary() {
  State& state = TheState();
  return BindOnce(state.configLibrary, kConfigurationLibraryFile, state.config);
}

int32_t BindVisaNameLibrary() {
  State& state = TheState();
  return BindOnce(state.visaLibrary, kVisaLibraryFile, state.visa);
}

int32_t BindModularInstrumentLibrary() {
  // The library counts as bound while a session is open; without one, every call loads
  // it again (one more reference each time) and tries to open a session.
  State& state = TheState();
  if (state.session.IsOpen()) return 0;
  // Every reference is kept: the library is never given back.
  platform::LibraryReference loaded = LoadAll(kModularLibraryFile, state.modular);
  if (!loaded) return -1;
  loaded.Detach();
  OpenModularSessionIfNone();
  return 0;  // also when no session could be opened
}

bool ConfigurationLibraryBound() {
  return TheState().configLibrary.load(std::memory_order_acquire) != nullptr;
}

bool VisaLibraryBound() {
  return TheState().visaLibrary.load(std::memory_order_acquire) != nullptr;
}

// --- The configuration handle ---

int32_t OpenConfigurationIfNone() {
  ConfigurationLease held;
  return OpenConfiguration(&held);
}

bool CloseConfigurationHandle() {
  using Handle = SharedHandle<IviConfigHandle>;
  // Whatever the close answers, the system lets go of the handle.
  return TheState().configHandle.Close(Handle::WhenCloseFails::Forget).outcome !=
         CloseOutcome::None;
}

IviConfigHandle CurrentConfigurationHandle() { return TheState().configHandle.Peek(); }

bool ConfigurationReportsChange() {
  State& state = TheState();
  const auto changed = state.config.IviIni_ConfigurationChanged.Get();
  if (changed == nullptr) return false;
  const ConfigurationLease handle = state.configHandle.Take();
  uint8_t flag = 0;
  changed(handle.value(), &flag);
  return flag != 0;
}

StoreRebuild::StoreRebuild() : handle_(TheState().configHandle.Take()) {}

bool RunStoreRebuild(const std::function<void(StoreRebuild&)>& round) {
  State& state = TheState();
  {
    platform::MutexLock hold(state.rebuildLock);
    if (state.rebuilding) {
      state.rebuildAgain = true;  // read by the rebuilding thread after its round
      return false;
    }
    state.rebuilding = true;
  }
  // The first round that threw: this thread's caller is told of it once the rounds asked
  // for meanwhile have run, since the threads that asked for them do not rebuild.
  std::exception_ptr failed;
  for (;;) {
    try {
      StoreRebuild store;
      round(store);
      // The round's lease ends here: a close left to this rebuild runs now.
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
    platform::MutexLock hold(state.rebuildLock);
    if (!state.rebuildAgain) {
      state.rebuilding = false;
      if (failed) std::rethrow_exception(failed);
      return true;
    }
    state.rebuildAgain = false;
  }
}

void StoreRebuild::Reload() {
  if (const auto reload = TheState().config.IviIni_ReloadConfiguration.Get()) {
    reload(handle_.value());
  }
}

int32_t StoreRebuild::OpenIfNone() {
  if (handle_) return 0;
  return OpenConfiguration(&handle_);
}

int32_t StoreRebuild::CountLogicalNames(int32_t* count, int32_t whenUnbound) const {
  const auto getCount = TheState().config.IviIni_GetNumberOfLogicalNames.Get();
  return getCount != nullptr ? getCount(handle_.value(), count) : whenUnbound;
}

int32_t StoreRebuild::NthLogicalName(int32_t index, const char** name,
                                     int32_t whenUnbound) const {
  const auto getName = TheState().config.IviIni_GetNthLogicalName.Get();
  return getName != nullptr ? getName(handle_.value(), index, name) : whenUnbound;
}

namespace {

// The four text reads of a rebuild differ only in their entry point; their statuses
// are not looked at.
template <typename Function>
void ReadStoreText(const EntryPoint<Function>& entry, IviConfigHandle handle,
                   const char* key, char* buffer, int32_t size) {
  if (const Function read = entry.Get()) read(handle, key, buffer, size);
}

}  // namespace

void StoreRebuild::LogicalNameVI(const char* logicalName, char* buffer, int32_t size) const {
  ReadStoreText(TheState().config.IviIni_GetLogicalNameVI, handle_.value(), logicalName,
                buffer, size);
}

void StoreRebuild::VIDriver(const char* vi, char* buffer, int32_t size) const {
  ReadStoreText(TheState().config.IviIni_GetVIDriver, handle_.value(), vi, buffer, size);
}

void StoreRebuild::DriverClass(const char* driver, char* buffer, int32_t size) const {
  ReadStoreText(TheState().config.IviIni_GetDriverClass, handle_.value(), driver, buffer,
                size);
}

void StoreRebuild::DriverPrefix(const char* driver, char* buffer, int32_t size) const {
  ReadStoreText(TheState().config.IviIni_GetDriverPrefix, handle_.value(), driver, buffer,
                size);
}

// --- The modular-instrument session ---

bool ModularSessionOpen() { return TheState().session.IsOpen(); }

uint32_t CurrentModularSession() { return TheState().session.Peek(); }

SessionLease TakeModularSession() { return TheState().session.Take(); }

void OpenModularSessionIfNone() {
  State& state = TheState();
  const auto open = state.modular.zoModInst_OpenInstalledDevicesSession.Get();
  if (open == nullptr || state.session.IsOpen()) return;
  uint32_t fresh = 0;
  int32_t scratchCount = 0;
  const diagnostics::StepTrace step(diagnostics::Step::SessionOpen);
  const int32_t opened = open(kModularDriver, &fresh, &scratchCount);
  step.End(opened, fresh);
  // The library's answer is the session value itself, whatever status came with it. A
  // session that another thread's open beat is closed again.
  if (fresh == 0) return;
  const SessionLease current = state.session.PublishIfNone(fresh);
  // A new session reads its view as current, whatever changed since the devices were
  // last read through an earlier one: the change is kept for the control, as after a
  // program's device count.
  if (current.value() == fresh) NoteDeviceChangeTaken();
}

void CloseModularSession() {
  State& state = TheState();
  if (state.modular.zoModInst_CloseInstalledDevicesSession.Get() == nullptr) return;
  // Whatever the close answers, modInstSession reads 0 afterwards.
  state.session.Close(SharedHandle<uint32_t>::WhenCloseFails::Forget);
}

int32_t ReplaceModularSession(int32_t* count, WhenNoSession whenNone, SessionLease* walked) {
  State& state = TheState();
  const auto open = state.modular.zoModInst_OpenInstalledDevicesSession.Get();
  if (open == nullptr || state.modular.zoModInst_CloseInstalledDevicesSession.Get() == nullptr) {
    return 0;
  }
  using Session = SharedHandle<uint32_t>;
  // A call that finds no session and does nothing is no close either: a refresh opening
  // its new session meanwhile keeps it.
  const CloseResult closed = state.session.Close(
      Session::WhenCloseFails::Keep, whenNone == WhenNoSession::DoNothing
                                         ? Session::WhenNoneOpen::NoEffect
                                         : Session::WhenNoneOpen::Counts);
  if (closed.outcome == CloseOutcome::None && whenNone == WhenNoSession::DoNothing) return 0;
  // A close that failed keeps the old session; one still in use is closed by its last
  // user, and not waited for.
  if (closed.outcome == CloseOutcome::Failed) return closed.status;
  // A release or a store's close that comes while the new session opens wins: the new
  // session is closed again rather than outlive it.
  uint32_t fresh = 0;
  const int32_t opened = open(kModularDriver, &fresh, count);
  if (opened == 0) {
    SessionLease lease = state.session.Replace(fresh, closed.closes);
    if (walked != nullptr) *walked = std::move(lease);
  }
  return opened;
}

bool ModularViewIsCurrent(uint16_t preset) {
  State& state = TheState();
  uint16_t current = preset;
  if (const auto isCurrent = state.modular.zoModInst_IsConfigurationCurrent.Get()) {
    // Also with no session open (0): the library's answer counts all the same.
    const SessionLease session = state.session.Take();
    isCurrent(session.value(), &current);
  }
  return current != 0;
}

int32_t ReadDeviceAttribute(const SessionLease& session, int32_t index, int32_t attribute,
                            char* buffer, int32_t limit) {
  const auto read = TheState().modular.zoModInst_GetInstalledDeviceAttributeViString.Get();
  if (read == nullptr) return -1;
  int32_t size = read(session.value(), index, attribute, 0, nullptr);
  // A failing (negative) probe becomes 0, so that the library is never told of a buffer
  // larger than the real one.
  if (limit != kProbedSize) size = std::clamp(size, int32_t{0}, limit);
  return read(session.value(), index, attribute, size, buffer);
}

// --- The VISA resource manager ---

void KeepResourceManagerInitialised() {
  State& state = TheState();
  const auto getManager = state.visa.IviIni_GetRsrcMgr.Get();
  if (getManager == nullptr) return;
  const ResourceManager::Use use = state.manager.Enter();
  if (!use || getManager() != 0) return;
  if (const auto initialise = state.visa.IviIni_InitializeRsrcMgr.Get()) initialise();
}

int32_t CleanUpResourceManager() {
  State& state = TheState();
  if (state.visa.IviIni_CleanupRsrcMgr.Get() == nullptr) return 0;
  return state.manager.CleanUp();
}

ResourceManager::Use UseResourceManagerForProgram() {
  return TheState().manager.EnterEvenWhileCleaningUp();
}

VisaNameWalk::VisaNameWalk() : manager_(TheState().manager.Enter()) {}

int32_t VisaNameWalk::First(int32_t* count, char* name, uint32_t* list,
                            int32_t whenUnbound) const {
  const auto getFirst = TheState().visa.IviIni_GetNumberOfVisaNames.Get();
  return getFirst != nullptr ? getFirst(count, name, list) : whenUnbound;
}

int32_t VisaNameWalk::Next(uint32_t list, char* name, int32_t whenUnbound) const {
  const auto getNext = TheState().visa.IviIni_GetNextVisaName.Get();
  return getNext != nullptr ? getNext(list, name) : whenUnbound;
}

void VisaNameWalk::Close(uint32_t list) const {
  if (const auto close = TheState().visa.IviIni_CloseVisaNameList.Get()) close(list);
}

bool VisaRefreshNeeded() {
  State& state = TheState();
  const auto query = state.visa.IviIni_GetVisaRefreshNeeded.Get();
  if (query == nullptr) return false;
  // A VISA call like the walk's: never under the manager's clean-up.
  const ResourceManager::Use use = state.manager.Enter();
  if (!use) return false;  // not asked, so the library still holds the change
  uint16_t needed = 0;
  query(&needed);
  return needed != 0;
}

void NoteVisaChangeTaken() {
  TheState().visaChangeNoted.store(true, std::memory_order_release);
}

bool TakeNotedVisaChange() {
  return TheState().visaChangeNoted.exchange(false, std::memory_order_acq_rel);
}

void NoteDeviceChangeTaken() {
  TheState().deviceChangeNoted.store(true, std::memory_order_release);
}

bool DeviceChangeNoted() {
  return TheState().deviceChangeNoted.load(std::memory_order_acquire);
}

void ClearNotedDeviceChange() {
  TheState().deviceChangeNoted.store(false, std::memory_order_release);
}

}  // namespace backend
