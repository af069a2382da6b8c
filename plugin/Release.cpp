// ReleasingAppRef: gives back what the system holds in the back-end libraries when the
// host lets go of an application reference. The libraries stay bound and the catalogues
// keep their contents; the next rebuild of the logical names opens a new handle.
#include "backend/BackendState.h"
#include "diagnostics/ReleaseTrace.h"

#include <cstdint>
#include <mutex>

extern "C" int32_t ReleasingAppRef() {
  backend::BackendState& state = backend::Backend();
  const diagnostics::ReleaseTrace trace(
      {.configuration = state.configHandle.load(std::memory_order_acquire) != nullptr,
       .session = state.modInstSession.load(std::memory_order_acquire)});
  if (auto close = state.config.IviIni_CloseIniFile.load(std::memory_order_acquire)) {
    // Under the handle's lock, so that the handle is not closed under a rebuild.
    std::lock_guard<std::mutex> hold(state.configHandleLock);
    if (IviConfigHandle handle = state.configHandle.load(std::memory_order_acquire)) {
      close(handle, 0);
      state.configHandle.store(nullptr, std::memory_order_release);
    }
  }
  backend::CloseModularSession();
  const auto cleanup = state.visa.IviIni_CleanupRsrcMgr.load(std::memory_order_acquire);
  const int32_t status = cleanup != nullptr ? cleanup() : 0;
  trace.End({.cleanedUp = cleanup != nullptr, .status = status});
  return status;
}
