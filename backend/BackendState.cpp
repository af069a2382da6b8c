// The one BackendState, the three binders and the guarded changes of modInstSession.
#include "backend/BackendState.h"

#include "diagnostics/BindingTrace.h"
#include "diagnostics/StepTrace.h"

#include <array>
#include <iterator>
#include <new>

namespace backend {
namespace {

constexpr char kModularDriver[] = "zoModularInstrument";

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
// about to be released. Release stores: a caller that loads an entry point (acquire)
// also sees the library it belongs to loaded and initialised. ClearAll sets them all to
// none.
#define IVINAMES_NAME(name) #name,
#define IVINAMES_STORE(name)                                          \
  entries.name.store(reinterpret_cast<name##Function>(found[next++]), \
                     std::memory_order_release);
#define IVINAMES_CLEAR(name) entries.name.store(nullptr, std::memory_order_release);
#define IVINAMES_ENTRY_POINT_OPERATIONS(Type, LIST)                \
  bool LookUpAll(platform::Module module, Type& entries) {         \
    static constexpr const char* kNames[] = {LIST(IVINAMES_NAME)}; \
    std::array<platform::Symbol, std::size(kNames)> found{};       \
    if (!FindAll(module, kNames, found)) return false;             \
    size_t next = 0;                                               \
    LIST(IVINAMES_STORE)                                           \
    return true;                                                   \
  }                                                                \
  void ClearAll(Type& entries) { LIST(IVINAMES_CLEAR) }

IVINAMES_ENTRY_POINT_OPERATIONS(ConfigurationEntryPoints,
                                IVINAMES_CONFIGURATION_ENTRY_POINTS)
IVINAMES_ENTRY_POINT_OPERATIONS(VisaEntryPoints, IVINAMES_VISA_ENTRY_POINTS)
IVINAMES_ENTRY_POINT_OPERATIONS(ModularEntryPoints, IVINAMES_MODULAR_ENTRY_POINTS)

#undef IVINAMES_ENTRY_POINT_OPERATIONS
#undef IVINAMES_CLEAR
#undef IVINAMES_STORE
#undef IVINAMES_NAME

// Loads `file` and looks up all of `entries`; releases the library again and leaves
// every entry point none when one is missing. Null when the library is not usable.
template <typename EntryPoints>
platform::Module LoadAll(const char* file, EntryPoints& entries) {
  const int64_t started = diagnostics::BindingStarted();
  const platform::Module module = platform::LoadLibraryByName(file);
  if (module == nullptr) {
    diagnostics::TraceBinding({.library = file, .started = started});
    return nullptr;
  }
  if (!LookUpAll(module, entries)) {
    ClearAll(entries);
    platform::ReleaseLibrary(module);
    return nullptr;
  }
  diagnostics::TraceBinding({.library = file, .module = module, .started = started});
  return module;
}

// The configuration and VISA-name libraries: bound once, for the life of the process.
template <typename EntryPoints>
int32_t BindOnce(std::atomic<platform::Module>& library, std::mutex& binding,
                 const char* file, EntryPoints& entries) {
  // Acquire pairs with the release below: whoever sees the library bound also sees all
  // its entry points.
  if (library.load(std::memory_order_acquire) != nullptr) return 0;
  std::lock_guard<std::mutex> hold(binding);
  // Another thread may have bound it while this one waited.
  if (library.load(std::memory_order_acquire) != nullptr) return 0;
  const platform::Module module = LoadAll(file, entries);
  if (module == nullptr) return -1;
  library.store(module, std::memory_order_release);
  return 0;
}

}  // namespace

BackendState& Backend() {
  // std::mutex cannot be constant-initialised with this runtime, so the state is made on
  // first use (thread-safe, and nothing but zero stores) and never destroyed: a worker
  // thread may still use it while a program's static objects are torn down at exit.
  alignas(BackendState) static unsigned char storage[sizeof(BackendState)];
  static BackendState* const instance = ::new (storage) BackendState();
  return *instance;
}

int32_t BindConfigurationLibrary() {
  BackendState& state = Backend();
  return BindOnce(state.configLibrary, state.configBinding, "stalwen.dll", state.config);
}

int32_t BindVisaNameLibrary() {
  BackendState& state = Backend();
  return BindOnce(state.visaLibrary, state.visaBinding, "stalwen_visa.dll", state.visa);
}

int32_t BindModularInstrumentLibrary() {
  // The library counts as bound while a session is open; without one, every call loads
  // it again (one more reference each time) and tries to open a session.
  BackendState& state = Backend();
  if (state.modInstSession.load(std::memory_order_acquire) != 0) return 0;
  std::lock_guard<std::mutex> hold(state.modularBinding);
  if (state.modInstSession.load(std::memory_order_acquire) != 0) return 0;
  if (LoadAll("zoModInst_64.dll", state.modular) == nullptr) return -1;
  OpenModularSessionIfNone();
  return 0;  // also when no session could be opened
}

// modInstSession is written only under sessionLock, and every change bumps the
// generation, so that a user who saw one session can tell that it is gone even when a
// new session got the same value. Release stores and acquire loads let a thread that
// sees a session also see the open that produced it.
namespace {

void StoreSession(BackendState& state, uint32_t session) {
  state.modInstSession.store(session, std::memory_order_release);
  ++state.sessionGeneration;
}

}  // namespace

int32_t ReplaceModularSession(int32_t* count, WhenNoSession whenNone, ModularSession* now) {
  BackendState& state = Backend();
  const auto open =
      state.modular.zoModInst_OpenInstalledDevicesSession.load(std::memory_order_acquire);
  const auto close = state.modular.zoModInst_CloseInstalledDevicesSession.load(
      std::memory_order_acquire);
  if (open == nullptr || close == nullptr) return 0;
  std::lock_guard<std::mutex> hold(state.sessionLock);
  const auto leave = [&](int32_t status) {
    if (now != nullptr) {
      *now = {state.modInstSession.load(std::memory_order_relaxed), state.sessionGeneration};
    }
    return status;
  };
  const uint32_t current = state.modInstSession.load(std::memory_order_acquire);
  if (current == 0) {
    if (whenNone == WhenNoSession::DoNothing) return leave(0);
  } else {
    const int32_t closed = close(current);
    if (closed != 0) return leave(closed);  // the old session is still open, and kept
    StoreSession(state, 0);
  }
  uint32_t fresh = 0;
  const int32_t opened = open(kModularDriver, &fresh, count);
  if (opened == 0) StoreSession(state, fresh);
  return leave(opened);
}

void CloseModularSession() {
  BackendState& state = Backend();
  const auto close = state.modular.zoModInst_CloseInstalledDevicesSession.load(
      std::memory_order_acquire);
  if (close == nullptr) return;
  std::lock_guard<std::mutex> hold(state.sessionLock);
  const uint32_t current = state.modInstSession.load(std::memory_order_acquire);
  if (current == 0) return;
  close(current);
  StoreSession(state, 0);
}

void OpenModularSessionIfNone() {
  BackendState& state = Backend();
  const auto open =
      state.modular.zoModInst_OpenInstalledDevicesSession.load(std::memory_order_acquire);
  if (open == nullptr) return;
  std::lock_guard<std::mutex> hold(state.sessionLock);
  if (state.modInstSession.load(std::memory_order_acquire) != 0) return;
  uint32_t fresh = 0;
  int32_t scratchCount = 0;
  const diagnostics::StepTrace step(diagnostics::Step::SessionOpen);
  const int32_t opened = open(kModularDriver, &fresh, &scratchCount);
  step.End(opened, fresh);
  // The library's answer is the session value itself, whatever status came with it.
  if (fresh != 0) StoreSession(state, fresh);
}

uint64_t ResourceManagerGeneration() {
  BackendState& state = Backend();
  const std::lock_guard<std::mutex> hold(state.rsrcMgrLock);
  return state.rsrcMgrGeneration;
}

int32_t CleanUpResourceManager() {
  BackendState& state = Backend();
  const auto cleanup = state.visa.IviIni_CleanupRsrcMgr.load(std::memory_order_acquire);
  if (cleanup == nullptr) return 0;
  const std::lock_guard<std::mutex> hold(state.rsrcMgrLock);
  // Bumped first: a walk's list dies with the manager, so the walk must not use or
  // close it afterwards.
  ++state.rsrcMgrGeneration;
  return cleanup();
}

}  // namespace backend
