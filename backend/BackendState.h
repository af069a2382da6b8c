// The process-wide back-end state: the three libraries bound at run time (all entry
// points of a library or none), the configuration handle that the system opens for its
// own use, the one modular-instrument session that the whole process shares, and the
// VISA resource manager that the system's VISA calls use. The state itself is private
// to BackendState.cpp; everything else reaches it through the operations below.
//
// No host thread waits here for a back-end call that another thread is making: no lock
// is held across a back-end call. The handles are shared (backend/SharedHandle.h,
// backend/ResourceManager.h): closing or replacing one never waits for its users, and
// its back-end close runs when the last user lets go.
//
// Shared value: the entry points, the bound libraries
//   Read by: every export, the request, the workers
//   Changed by: the binders, with no lock
//   Safe because: a library's entry points are stored before the library is published
//     (release), so a library is published only after all its entry points, and a
//     failed look-up clears them all; two binders at once load the same module and
//     store the same addresses, and the later one gives its extra reference back; a
//     bound library is never released
//
// Shared value: `configHandle`
//   Read by: the rebuild, the request's reload and change query, the release's trace
//   Changed by: the warm-up and the rebuild (open, only while none is open),
//     `ReleasingAppRef` (close)
//   Safe because: a `SharedHandle`: every use holds a lease; the close waits for
//     nobody and runs as the last lease ends
//
// Shared value: the store's strings (a rebuild's names)
//   Read by: the rebuild, one at a time
//   Changed by: the reload
//   Safe because: `RunStoreRebuild` claims the rebuild (a flag under a short lock),
//     so one rebuild runs at a time, and runs its reload and its reads together; a
//     thread that finds it claimed asks the claimer for one more round instead of
//     waiting, which the claimer runs also after a round that threw; the change query
//     runs beside them (it reads no strings); a close is left to the rebuild's lease
//
// Shared value: `modInstSession`
//   Read by: the device exports, `IviIni_ConfigurationChanged`, the request's
//     view-current query, the modular walk
//   Changed by: the binders and the warm-up (open when none), the modular refresh and
//     `IviIni_GetNumberOfModularInstruments` (replace; the count only when one is
//     open), `IviIni_CloseIniFile` and `ReleasingAppRef` (close)
//   Safe because: a `SharedHandle`: an export's probe and fill, a query and a whole
//     walk each hold a lease, so no session is closed under a call; the walk asks
//     before each device whether its session is still current (`IsCurrent`) and stops
//     (wanted again) when it was closed or replaced; a reopening keeps its new session
//     only when no close came while it opened (a count that found none is no close)
//
// Shared value: the VISA resource manager
//   Read by: the VISA walk, the request's initialise check and "refresh needed" query,
//     a program's VISA export calls (each a use for the length of one call)
//   Changed by: `ReleasingAppRef` (clean-up)
//   Safe because: a `ResourceManager`: the clean-up runs when no use holds it (at once,
//     or as the last use lets go), and no use of the system's own begins while it
//     runs; a walk that finds a clean-up asked for closes its list and stops (wanted
//     again)
//
// Shared value: the noted VISA change
//   Read by: mode-0 requests
//   Changed by: `IviIni_ConfigurationChanged`, when it took "refresh needed" from the
//     library
//   Safe because: one atomic flag, taken by exchange: the library hands the change out
//     once, and the request that takes the flag reads the names again
//
// Shared value: the noted device change
//   Read by: mode-0 requests, as a view of the devices that is not current
//   Changed by: `IviIni_GetNumberOfModularInstruments` (set, once it made its new
//     session current), the modular refresh (cleared at the start of each run)
//   Safe because: one atomic flag, set after the new session is current and cleared
//     before the run opens its own session, so a run that clears it reads the devices
//     the count saw or newer; a set that comes after the clear only costs one more run
//
// Lock order: none is needed: every lock here is held for a few instructions and never
// while another is taken.
#pragma once

#include "backend/BackendSignatures.h"
#include "backend/EntryPoints.h"
#include "backend/ResourceManager.h"
#include "backend/SharedHandle.h"
#include "platform/Mutex.h"

#include <cstdint>
#include <functional>

namespace backend {

// 0 when the library is bound (or, for the modular library, a session is open or the
// library loaded with all its entry points); -1 otherwise.
int32_t BindConfigurationLibrary();
int32_t BindVisaNameLibrary();
int32_t BindModularInstrumentLibrary();

bool ConfigurationLibraryBound();
bool VisaLibraryBound();

// --- The configuration handle (configHandle) ---

using ConfigurationLease = SharedHandle<IviConfigHandle>::Lease;

// When no handle is open and the library's open is bound, opens the store and makes it
// configHandle (unless another thread's open came first); returns the open's status,
// else 0. No lock is held across the open.
int32_t OpenConfigurationIfNone();

// Closes configHandle (now, or when its last user lets go); false when none was open.
bool CloseConfigurationHandle();

// The handle as it stands, for reports.
IviConfigHandle CurrentConfigurationHandle();

// The request's change query through configHandle (0 when none is open): true when the
// library reports that the store changed. Runs beside a rebuild.
bool ConfigurationReportsChange();

// One round of a rebuild of the logical names: the reload and the rebuild's reads,
// through one lease on configHandle. Made only by RunStoreRebuild.
class StoreRebuild {
 public:
  StoreRebuild(const StoreRebuild&) = delete;
  StoreRebuild& operator=(const StoreRebuild&) = delete;

  // IviIni_ReloadConfiguration through configHandle (0 when none is open), when bound.
  void Reload();
  // Opens configHandle when none is open (OpenConfigurationIfNone) and holds it for the
  // reads below; returns the open's status.
  int32_t OpenIfNone();

  // The library's reads through the held handle; each returns the library's status, or
  // the value given for an entry point that is not bound (nothing is written then).
  int32_t CountLogicalNames(int32_t* count, int32_t whenUnbound) const;
  int32_t NthLogicalName(int32_t index, const char** name, int32_t whenUnbound) const;
  // VI of a logical name, driver of a VI, class and prefix of a driver: 256-byte buffers.
  void LogicalNameVI(const char* logicalName, char* buffer, int32_t size) const;
  void VIDriver(const char* vi, char* buffer, int32_t size) const;
  void DriverClass(const char* driver, char* buffer, int32_t size) const;
  void DriverPrefix(const char* driver, char* buffer, int32_t size) const;

 private:
  friend bool RunStoreRebuild(const std::function<void(StoreRebuild&)>& round);
  StoreRebuild();
  ConfigurationLease handle_;
};

// Runs `round` (a reload and a rebuild's reads) unless another thread's rebuild is under
// way, so that no reload invalidates the names a rebuild is reading. A thread that
// finds a rebuild under way does not wait for it: it asks that thread for one more
// round, which starts after this call, and returns false at once; the rebuilding thread
// runs rounds until none is asked for (each one its own `round`: the system has one
// kind, the reload and the rebuild), also after a round that threw, and then lets the
// first exception go on. True when this call ran its rounds itself.
bool RunStoreRebuild(const std::function<void(StoreRebuild&)>& round);

// --- The modular-instrument session (modInstSession) ---

using SessionLease = SharedHandle<uint32_t>::Lease;

bool ModularSessionOpen();
uint32_t CurrentModularSession();  // for reports; using it needs a lease
SessionLease TakeModularSession();

// Opens a session when none is open and the library is bound; a scratch device count.
// No lock is held across the open.
void OpenModularSessionIfNone();

// Closes the open session (now, or as its last user lets go), if any and if the library
// is bound; modInstSession reads 0 afterwards.
void CloseModularSession();

// ReplaceModularSession: with no session open, returns 0 and does nothing when
// `whenNone` is DoNothing (a replacement under way on another thread keeps the session
// it is opening), and goes on to open one when it is Open. Otherwise closes
// the open session (a close that runs at once and fails returns its status and keeps
// the session; one left to its last user is not waited for), opens a new session with
// "zoModularInstrument" into a fresh value and `count`, makes it current when the open
// returned 0, and returns the open's status; a close of the session by another thread
// (a release) while the new one opens wins, and the new one is closed again. Returns 0
// at once when the library is not bound. `walked`, when given, receives a lease on the
// new session (empty when none was made current).
enum class WhenNoSession { DoNothing, Open };
int32_t ReplaceModularSession(int32_t* count, WhenNoSession whenNone,
                              SessionLease* walked = nullptr);

// zoModInst_IsConfigurationCurrent through the current session (0 when none is open),
// into a flag preset to `preset`, which stands when the query is not bound: true when
// the flag comes back nonzero (the session's view of the devices is current).
bool ModularViewIsCurrent(uint16_t preset);

// One string attribute of device `index` read through `session`: a probe for the size,
// then the fill. The fill is told the probe's size, cut to `limit` (and a failing,
// negative probe to 0) when `limit` is given. Returns the fill's status; -1 when the
// library is not bound.
inline constexpr int32_t kProbedSize = -1;
int32_t ReadDeviceAttribute(const SessionLease& session, int32_t index, int32_t attribute,
                            char* buffer, int32_t limit = kProbedSize);

// --- The VISA resource manager and the VISA walk ---

// The request's check: initialises the manager when the library reports none. Does
// nothing while a clean-up runs.
void KeepResourceManagerInitialised();

// The clean-up of the release: its status when it ran at once, 0 when a VISA call in
// progress leaves it to that call's end or the library is not bound.
int32_t CleanUpResourceManager();

// A use of the resource manager for a program's own VISA calls (the IviIni_ VISA
// exports): a release's clean-up asked for during the call is left to its end. Taken
// even while a clean-up runs, which the program's call, forwarded unchanged, cannot
// wait for.
ResourceManager::Use UseResourceManagerForProgram();

// One walk of the library's VISA name list, on one use of the resource manager.
class VisaNameWalk {
 public:
  VisaNameWalk();
  // The walk must stop: the manager could not be used, or a clean-up was asked for
  // since the walk began (its list is still there to close until the walk ends).
  bool Stopped() const { return manager_.Stale(); }
  // The entry points of the walk; null-safe (an unbound one answers `whenUnbound`).
  int32_t First(int32_t* count, char* name, uint32_t* list, int32_t whenUnbound) const;
  int32_t Next(uint32_t list, char* name, int32_t whenUnbound) const;
  void Close(uint32_t list) const;

 private:
  ResourceManager::Use manager_;
};

// "refresh needed" from the VISA library (false when not bound).
bool VisaRefreshNeeded();
// A "refresh needed" that IviIni_ConfigurationChanged took from the library, kept for
// the next mode-0 request: noted by the export, taken (once) by the request.
void NoteVisaChangeTaken();
bool TakeNotedVisaChange();

// A device change that a program's IviIni_GetNumberOfModularInstruments took: it
// replaced the session, whose view of the devices then reads as current. Noted by the
// export, seen by mode-0 requests as a view that is not current, and cleared as a device
// refresh starts.
void NoteDeviceChangeTaken();
bool DeviceChangeNoted();
void ClearNotedDeviceChange();

}  // namespace backend
