// The trace of one step of the warm-up that is not a library binding: the store's open
// and the modular-instrument session's open, each a "step" line with its time and the
// library's status, so that a slow open is told apart from the binding line it follows.
//
// Hooks: construct it just before the library call; End() with the call's status right
// after it (and, for the session open, the session it gave). The session open is traced
// wherever it is made: by the modular binder and by the warm-up's second try. With the
// trace off the constructor costs one load of a flag and End() a test of a member.
#pragma once

#include "diagnostics/Trace.h"
#include "platform/Platform.h"

#include <cstdint>

namespace diagnostics {

enum class Step : uint8_t { StoreOpen, SessionOpen };

class StepTrace {
 public:
  explicit StepTrace(Step step) noexcept : on_(Enabled()), step_(step) {
    if (on_) start_ = platform::MicrosecondsSinceLoad();
  }
  StepTrace(const StepTrace&) = delete;
  StepTrace& operator=(const StepTrace&) = delete;

  // `session`: the session value the open gave, 0 for none (the session open only).
  void End(int32_t status, uint32_t session = 0) const noexcept {
    if (on_) WriteLine(status, session);
  }

 private:
  void WriteLine(int32_t status, uint32_t session) const noexcept;

  bool on_;
  Step step_;
  int64_t start_ = 0;
};

}  // namespace diagnostics
