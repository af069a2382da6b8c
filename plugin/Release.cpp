// ReleasingAppRef: gives back what the system holds in the back-end libraries when the
// host lets go of an application reference. The libraries stay bound and the catalogues
// keep their contents; the next rebuild of the logical names opens a new handle.
//
// Nothing here waits for another thread: a handle or the resource manager that a call
// in progress still uses (a rebuild through the handle, the device walk, a VISA call of
// the walk) is closed or cleaned up by that user as it lets go, and a walk that finds
// its session or manager gone stops, keeps its old catalogue and is wanted again.
#include "backend/BackendState.h"
#include "backend/ExportBoundary.h"
#include "diagnostics/ReleaseTrace.h"

#include <cstdint>

namespace {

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
  const diagnostics::ReleaseTrace trace(
      {.configuration = backend::CurrentConfigurationHandle() != nullptr,
       .session = backend::CurrentModularSession()});
  Attempt(backend::CloseConfigurationHandle);
  Attempt(backend::CloseModularSession);
  // The status the host gets is the clean-up's (0 when a VISA call in progress leaves
  // it to that call's end); a clean-up that cannot be done reads as a library that
  // cannot be reached.
  const int32_t status = backend::ExportBoundary(int32_t{-1}, backend::CleanUpResourceManager);
  trace.End({.cleanedUp = backend::VisaEntries().IviIni_CleanupRsrcMgr.Get() != nullptr,
             .status = status});
  return status;
}
