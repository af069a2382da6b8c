// How many entries a refresh reads of one source at most. The count a library announces
// is its own word: a store that reports 2^31-1 names must not hold the host's window for
// half an hour, nor a walk that never ends grow without bound. A source that announces
// more is read up to the bound (and the trace says so); a negative count reads nothing.
#pragma once

#include <algorithm>
#include <cstdint>

namespace catalogue {

inline constexpr int32_t kMostSourceEntries = 1 << 20;

// The entries to read of a source that announced `count`.
constexpr int32_t EntriesToRead(int32_t count) {
  return std::clamp(count, int32_t{0}, kMostSourceEntries);
}

}  // namespace catalogue
