// The real calendar clock of the native builds.
#include "platform/Platform.h"

#include <ctime>

namespace platform {

int64_t CalendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace platform
