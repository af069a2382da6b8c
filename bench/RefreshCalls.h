// The back-end calls that each catalogue's refresh makes, alone: the same calls with
// the same arguments in the same order, through the system's bound entry points, into
// buffers as large as the system's, with nothing built from their answers. What a
// refresh costs beyond them is the system's own work.
#pragma once

#include <cstdint>

namespace bench {

// The string attributes of a modular device that the refresh reads.
inline constexpr int32_t kNameAttribute = 0;
inline constexpr int32_t kPrefixAttribute = 4;

// The count, then per logical name its name, VI, driver, class and prefix.
void LogicalNameRefreshCalls();
// The first name with the count, every next name, the close of the list.
void VisaNameRefreshCalls();
// The close of `openSession` and the open of a new session (the refresh replaces the
// shared one), then per device a probe and a fill of its name and of its prefix.
void ModularRefreshCalls(uint32_t openSession);

}  // namespace bench
