// The trace of a source that announced more entries than a refresh reads: a "cut" line
// with the source, the count the library gave and how many entries the refresh read, so
// that a list that ends at the bound is told apart from a source of exactly that size.
//
// Hook: TraceCut() where a refresh decides to read fewer entries than its source
// announced. With the trace off it costs one load of a flag.
#pragma once

#include "diagnostics/Trace.h"

#include <cstdint>

namespace diagnostics {

enum class Source : uint8_t { LogicalNames, ModularInstruments, VisaNames };

namespace detail {
void WriteCut(Source source, int64_t announced, int64_t read) noexcept;
}  // namespace detail

inline void TraceCut(Source source, int64_t announced, int64_t read) noexcept {
  if (Enabled()) detail::WriteCut(source, announced, read);
}

}  // namespace diagnostics
