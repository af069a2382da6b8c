// The "step" line.
#include "diagnostics/StepTrace.h"

namespace diagnostics {

// Writes a step's status and its time since construction; the session field belongs to the session
// open alone, with the word none when it gave no session.
void StepTrace::WriteLine(int32_t status, uint32_t session) const noexcept {
  const int64_t now = platform::MicrosecondsSinceLoad();
  Line line("step");
  line.Word("name", step_ == Step::StoreOpen ? "store-open" : "session-open")
      .Milliseconds("ms", now - start_)
      .Status("status", status);
  if (step_ == Step::SessionOpen) {
    if (session != 0) {
      line.Hex("session", session);
    } else {
      line.Word("session", "none");
    }
  }
  Write(line);
}

}  // namespace diagnostics
