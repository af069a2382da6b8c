// How many entries a refresh reads of one source at most. The count a library announces
// is its own word: a store that reports 2^31-1 names must not hold the host's window for
// half an hour, nor a walk that never ends grow without bound. A source that announces
// more is read up to the bound (and the trace says so); a negative count reads nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace catalogue {

inline constexpr int32_t kMostSourceEntries = 1 << 20;

// The store hands its logical names out by address, each as long as its NUL says. A name
// is read no further than kMostNameBytes: one that runs on past it is left out, as a name
// that cannot be read is (cut short it would be another name, and the store would be
// asked about that one). And a store's names keep at most kMostNameTextBytes of text
// together: a store whose names pass it is read up to the name before, as a store cut at
// kMostSourceEntries is. Ordinary names (tens of bytes) of a store at the entry bound fit.
inline constexpr size_t kMostNameBytes = 4096;
inline constexpr size_t kMostNameTextBytes = size_t{64} << 20;

// The entries to read of a source that announced `count`.
constexpr int32_t EntriesToRead(int32_t count) {
  return std::clamp(count, int32_t{0}, kMostSourceEntries);
}

}  // namespace catalogue
