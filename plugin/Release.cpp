// ReleasingAppRef: gives back what the system holds in the back-end libraries when the
// host lets go of an application reference. The libraries stay bound and the catalogues
// keep their contents; the next rebuild of the logical names opens a new handle.
//
// Each close waits for a use in progress (a rebuild through the handle, one device of
// the walk, one call of the VISA walk), so nothing is closed under its user; a walk then
// finds its session or manager gone and keeps its old catalogue.
#include "backend/BackendState.h"
#include "backend/ExportBoundary.h"
#include "diagnostics/ReleaseTrace.h"

#include <cstdint>
#include <mutex>

namespace {

void CloseConfiguration() {
  backend::BackendState& state = backend::Backend();
  auto close = state.config.IviIni_CloseIniFile.load(std::memory_order_acquire);
  if (close == nullptr) return;
  // Under the handle's lock, so that the handle is not closed under a rebuild.
  std::lock_guard<std::mutex> hold(state.configHandleLock);
  if (IviConfigHandle handle = state.configHandle.load(std::memory_order_acquire)) {
    close(handle, 0);
    state.configHandle.store(nullptr, std::memory_order_release);
  }
}

// One step that cannot be done (a lock that cannot be taken) does not keep the others
// from being done.
template <typename Step>
void Attempt(Step&& step) {
  backend::ExportBoundary(0, [&] {
    step();
    return 0;
  });
}

}  // namespace

extern "C" int32_t ReleasingAppRef() {
  const backend::BackendState& state = backend::Backend();
  const diagnostics::ReleaseTrace trace(
      {.configuration = state.configHandle.load(std::memory_order_acquire) != nullptr,
       .session = state.modInstSession.load(std::memory_order_acquire)});
  Attempt(CloseConfiguration);
  Attempt(backend::CloseModularSession);
  // The status the host gets is the clean-up's; a clean-up that cannot be done reads as
  // a library that cannot be reached.
  const int32_t status = backend::ExportBoundary(int32_t{-1}, backend::CleanUpResourceManager);
  trace.End({.cleanedUp = state.visa.IviIni_CleanupRsrcMgr.load(std::memory_order_acquire) !=
                          nullptr,
             .status = status});
  return status;
}
