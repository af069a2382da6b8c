// The opt-in trace for support: its switch and its one sink.
//
// IVINAMES_TRACE is read the first time the trace is asked about, once per process and
// safely from any thread. "debug" (in any case) sends every line to the debugger's
// output; any other value names the file that lines are appended to; unset or empty
// leaves the trace off for the life of the process. When it is on, that first time also
// writes the start line (StartLine.h). After that first time, asking costs one load of
// a flag.
//
// Lines are handed to the trace's own writer thread (TraceWriter.h), which opens the file
// for each batch of lines and closes it again, so that support can copy, rename or
// delete it between two tries and the next line starts a new one.
//
// Writing never fails and never waits for the file or the debugger: a line is handed
// over in the time of a copy, and one that cannot be written, or finds the writer's
// queue full, is lost (a full queue's losses are counted in the trace) and nothing else
// changes. Nothing of the host or of the back-end libraries is called, and no lock of the
// trace is held across such a call. The events and their hooks are in RequestTrace.h,
// TaskTrace.h, StepTrace.h, BindingTrace.h, ReleaseTrace.h and CutTrace.h.
#pragma once

#include "diagnostics/Line.h"

#include <atomic>
#include <cstdint>

namespace diagnostics {
namespace detail {

enum : uint8_t { kUnread, kOff, kOn };
extern std::atomic<uint8_t> gSwitch;
bool ReadSwitch() noexcept;

}  // namespace detail

inline bool Enabled() noexcept {
  // relaxed: the flag stands alone; what a writer needs of the setting is published by
  // the setting's own once-only initialisation.
  const uint8_t state = detail::gSwitch.load(std::memory_order_relaxed);
  if (state != detail::kUnread) [[likely]] return state == detail::kOn;
  return detail::ReadSwitch();
}

// Hands the finished line to the writer; only called while Enabled().
void Write(Line& line) noexcept;

}  // namespace diagnostics
