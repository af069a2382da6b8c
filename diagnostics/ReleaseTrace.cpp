// The "release" line.
#include "diagnostics/ReleaseTrace.h"

namespace diagnostics {

// Sets the state saved at construction beside the outcome handed to End(), so what was open can
// still be named once the release is done.
void ReleaseTrace::WriteLine(const Outcome& outcome) const noexcept {
  Line line("release");
  line.Word("configuration", open_.configuration ? "closed" : "none");
  if (open_.session != 0) {
    line.Hex("session", open_.session);
  } else {
    line.Word("session", "none");
  }
  if (outcome.cleanedUp) {
    line.Status("cleanup", outcome.status);
  } else {
    line.Word("cleanup", "unbound");
  }
  // Decimal and written in both cases, while a nonzero cleanup value is in hexadecimal.
  line.Number("status", outcome.status);
  Write(line);
}

}  // namespace diagnostics
