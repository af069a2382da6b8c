// The configuration handle that the system opens for its own use (configHandle).
//
// Opened by the warm-up and by a logical-name rebuild, each time only while it is 0;
// the release entry point closes it. All three hold configHandleLock, so that the handle
// is never opened twice nor closed under a rebuild.
#pragma once

#include <cstdint>
#include <mutex>

namespace catalogue {

// With configHandleLock held (the argument is the proof): when configHandle is 0 and
// the library's open is bound, opens the store into it and returns the open's status;
// otherwise returns 0.
int32_t OpenConfigurationIfNone(const std::lock_guard<std::mutex>& configHandleHeld);

}  // namespace catalogue
