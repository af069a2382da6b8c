// Following this process's lines of the trace file.
#include "tools/inspector/TraceFollower.h"

#include "diagnostics/TraceRecord.h"
#include "tools/inspector/SystemText.h"

namespace inspector {

TraceFollower::TraceFollower(const TraceSetting& setting) {
  if (setting.on && setting.opened && !SameName(setting.target, "debug")) {
    path_ = FullPath(setting.target);
  }
}

void TraceFollower::Skip() {
  if (path_.empty()) return;
  read_ = FileSize(path_).value_or(0);
}

std::optional<TraceRunEnd> TraceFollower::LastRunEnd() {
  if (path_.empty()) return std::nullopt;
  // A file that shrank was replaced (a support engineer may move it aside): read anew.
  if (FileSize(path_).value_or(0) < read_) read_ = 0;
  // One list writes a few lines a request: what it added since Skip() is read, up to a
  // bound that a trace of many processes at once cannot pass.
  const std::optional<std::string> fresh = ReadFileFrom(path_, read_, kMostBytes);
  if (!fresh) return std::nullopt;
  // Only whole lines: the plug-in may be writing one right now.
  const size_t end = fresh->rfind('\n');
  if (end == std::string::npos) return std::nullopt;
  read_ += end + 1;
  const std::string pid = std::to_string(CurrentProcessId());
  std::optional<TraceRunEnd> last;
  const std::string_view whole = std::string_view(*fresh).substr(0, end + 1);
  for (const diagnostics::TraceRecord& line : diagnostics::ParseTraceText(whole)) {
    if (line.event != "task-end" || line.Field("pid") != pid) continue;
    if (line.Field("name") == "warm-up") continue;
    last = TraceRunEnd{line.Field("name"), line.Millis("ms").value_or(0)};
  }
  return last;
}

}  // namespace inspector
