// The "task-start" and "task-end" lines.
#include "diagnostics/TaskTrace.h"

#include "platform/Platform.h"

namespace diagnostics {
namespace {

// Writes the two lines around a task's run: Start saves the time that WriteEnd subtracts, and both
// carry the same name so that they can be paired.
const char* NameOf(Task task) {
  switch (task) {
    case Task::WarmUp: return "warm-up";
    case Task::ModularInstruments: return "modular-instruments";
    case Task::Visa: return "visa";
  }
  return "?";
}

}  // namespace

void TaskTrace::Start() noexcept {
  start_ = platform::MicrosecondsSinceLoad();
  Line line("task-start");
  line.Word("name", NameOf(task_));
  Write(line);
}

void TaskTrace::WriteEnd(EntryCount count) const noexcept {
  const int64_t now = platform::MicrosecondsSinceLoad();
  Line line("task-end");
  line.Word("name", NameOf(task_)).Milliseconds("ms", now - start_);
  // Being stopped takes precedence over a status set earlier.
  if (stopped_) {
    line.Word("status", "stopped");
  } else if (hasStatus_) {
    line.Status("status", status_);
  } else {
    line.Word("status", "none");
  }
  if (count != nullptr) {
    // This method is noexcept, so an exception leaving count() would end the process. Number is
    // not reached then, and the key is written once.
    try {
      line.Number("entries", static_cast<int64_t>(count()));
    } catch (...) {
      line.Word("entries", "unknown");
    }
  }
  Write(line);
}

}  // namespace diagnostics
