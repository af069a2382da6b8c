// The trace of one ReleasingAppRef: a "release" line with what was open when it began
// (and so what it closed) and how the VISA resource manager's clean-up answered.
//
// Hooks: construct it first thing with what is open; End() with the clean-up's outcome
// just before the answer goes back. With the trace off it costs one load of a flag
// besides the two values it is given.
#pragma once

#include "diagnostics/Trace.h"

#include <cstdint>

namespace diagnostics {

class ReleaseTrace {
 public:
  struct Open {
    bool configuration;  // a configuration handle is open
    uint32_t session;    // the open modular-instrument session, 0 for none
  };
  struct Outcome {
    bool cleanedUp;  // the clean-up was called (the VISA-name library is bound)
    int32_t status;  // the answer
  };

  explicit ReleaseTrace(const Open& open) noexcept : on_(Enabled()), open_(open) {}
  ReleaseTrace(const ReleaseTrace&) = delete;
  ReleaseTrace& operator=(const ReleaseTrace&) = delete;

  void End(const Outcome& outcome) const noexcept {
    if (on_) WriteLine(outcome);
  }

 private:
  void WriteLine(const Outcome& outcome) const noexcept;

  bool on_;
  Open open_;
};

}  // namespace diagnostics
