// The "start" line that opens each process's trace: which plug-in file wrote it (path,
// version text and build), the program it runs in, and the local date with its offset
// from UTC, so that a trace file names its own origin and every later "at=" time of day
// has a date.
#pragma once

#include "diagnostics/Line.h"

namespace diagnostics {

// Adds the start line's fields to `line`, made with the event "start".
void FillStartLine(Line& line) noexcept;

}  // namespace diagnostics
