// The process-wide back-end state: the three libraries bound at run time (all entry
// points of a library or none), the configuration handle that the system opens for its
// own use, the one modular-instrument session that the whole process shares, and the
// VISA resource manager that the VISA walk's name lists live on.
//
// Shared values, who reads and changes them, and what keeps a read-then-use safe:
//
// | value | read by | changed by | a read-then-use is safe because |
// |---|---|---|---|
// | entry points, configLibrary, visaLibrary | every export, the request, the workers | the binders, under the library's binding lock | all of a library's entry points are stored before the library is published (release) and a failed look-up clears them all; a binder re-checks under its lock; a bound library is never released |
// | configHandle | logical-name rebuild, the request's reload and change query | warm-up and rebuild (open), ReleasingAppRef (close) | every use and change holds configHandleLock, the rebuild for its whole run, so the handle is never closed under a caller nor opened twice |
// | modInstSession | device exports, IviIni_ConfigurationChanged, the modular walk; the request reads it unlocked | binders and warm-up (open), the modular refresh and IviIni_GetNumberOfModularInstruments (replace), IviIni_CloseIniFile and ReleasingAppRef (close) | every change holds sessionLock and bumps sessionGeneration; each use of the session (an export's probe and fill, one device of the walk) holds sessionLock too, so a session is never closed under a reading; the walk checks the generation it opened with before every device and drops its result when it changed. The request's unlocked reads only decide whether to start a refresh or pass the value to the change query, where a stale value costs at most one refresh |
// | the VISA resource manager and the walk's name list | the VISA walk | ReleasingAppRef (clean-up) | each call of the walk and the clean-up hold rsrcMgrLock; the clean-up bumps rsrcMgrGeneration, and a walk that finds it changed stops without closing its list (it died with the manager) and keeps the old catalogue. The request's initialise check takes no lock: initialising again right after a clean-up is what its next call would do anyway |
//
// The catalogues, the tasks' flags, the remembered sessions and the first-request state
// have their own tables in catalogue/Catalogue.h, catalogue/BackgroundTask.h,
// catalogue/OpenSessionMerge.h and plugin/NameListRequest.cpp.
//
// Lock order: a binding lock may be held while sessionLock is taken (the modular
// binder opens a session); no other lock is ever held while another is taken. No lock
// here is held across a host call.
#pragma once

#include "backend/BackendSignatures.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace backend {

struct ConfigurationEntryPoints {
#define IVINAMES_FIELD(name) std::atomic<name##Function> name{nullptr};
  IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_FIELD)
};

struct VisaEntryPoints {
  IVINAMES_VISA_ENTRY_POINTS(IVINAMES_FIELD)
};

struct ModularEntryPoints {
  IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_FIELD)
#undef IVINAMES_FIELD
};

struct BackendState {
  std::atomic<platform::Module> configLibrary{nullptr};
  std::atomic<platform::Module> visaLibrary{nullptr};
  ConfigurationEntryPoints config;
  VisaEntryPoints visa;
  ModularEntryPoints modular;
  std::atomic<IviConfigHandle> configHandle{nullptr};
  std::atomic<uint32_t> modInstSession{0};

  // Held while a binder of that library runs, so that two threads never bind one
  // library at once and no caller sees it half bound.
  std::mutex configBinding;
  std::mutex visaBinding;
  std::mutex modularBinding;
  // Held by every opening or closing of configHandle, by the request's reload and change
  // query through it, and by a whole logical-name rebuild.
  std::mutex configHandleLock;
  // Held by every change of modInstSession and by every use of it but the request's:
  // an export's two calls of one reading, one device of the walk.
  std::mutex sessionLock;
  uint64_t sessionGeneration = 0;  // under sessionLock: one more at every change
  // Held by each call of the VISA walk and by the manager's clean-up.
  std::mutex rsrcMgrLock;
  uint64_t rsrcMgrGeneration = 0;  // under rsrcMgrLock: one more at every clean-up
};

// The one instance: made on first use (safe from any thread), never destroyed.
BackendState& Backend();

// 0 when the library is bound (or, for the modular library, a session is open or the
// library loaded with all its entry points); -1 otherwise.
int32_t BindConfigurationLibrary();
int32_t BindVisaNameLibrary();
int32_t BindModularInstrumentLibrary();

// A session as one user saw it: the value and the generation it had then.
struct ModularSession {
  uint32_t session = 0;
  uint64_t generation = 0;
};

// ReplaceModularSession: with no session open, returns 0 and does nothing when
// `whenNone` is DoNothing, and goes on to open one when it is Open. Otherwise closes
// the open session (a failing close returns its status and keeps the session), sets
// modInstSession to 0, opens a new session with "zoModularInstrument" into a fresh value
// and `count`, stores it when the open returned 0, and returns the open's status.
// Returns 0 at once when the library is not bound. `now`, when given, receives the
// session that the call left (0 with the generation after a failed open).
enum class WhenNoSession { DoNothing, Open };
int32_t ReplaceModularSession(int32_t* count, WhenNoSession whenNone,
                              ModularSession* now = nullptr);

// Runs `use(session)` with sessionLock held, so that the session stays open for the
// whole use: with the current session (0 for none), or, for `expected`, only while the
// session is still the one `expected` saw (false, without running `use`, otherwise).
template <typename Use>
void UseModularSession(Use&& use) {
  BackendState& state = Backend();
  const std::lock_guard<std::mutex> hold(state.sessionLock);
  use(state.modInstSession.load(std::memory_order_acquire));
}
template <typename Use>
bool UseModularSession(const ModularSession& expected, Use&& use) {
  BackendState& state = Backend();
  const std::lock_guard<std::mutex> hold(state.sessionLock);
  if (state.sessionGeneration != expected.generation) return false;
  use(expected.session);
  return true;
}

// Closes the open session, if any and if the library is bound; the close's result is
// not looked at and modInstSession reads 0 afterwards.
void CloseModularSession();

// Opens a session when none is open and the library is bound; a scratch device count.
void OpenModularSessionIfNone();

// The resource manager's generation, read at the start of a VISA walk.
uint64_t ResourceManagerGeneration();

// Runs `call()` with rsrcMgrLock held when the resource manager is still the one of
// `generation`; false, without running it, once it has been cleaned up since.
template <typename Call>
bool UseResourceManager(uint64_t generation, Call&& call) {
  BackendState& state = Backend();
  const std::lock_guard<std::mutex> hold(state.rsrcMgrLock);
  if (state.rsrcMgrGeneration != generation) return false;
  call();
  return true;
}

// Cleans the resource manager up (when the library is bound) and returns its status;
// 0 when the library is not bound. Waits for a VISA call in progress.
int32_t CleanUpResourceManager();

}  // namespace backend
