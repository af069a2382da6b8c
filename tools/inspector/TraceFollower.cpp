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
  std::string ignored;
  const std::optional<std::string> text = ReadFileBytes(path_, "trace file", &ignored);
  read_ = text ? text->size() : 0;
}

std::optional<TraceRunEnd> TraceFollower::LastRunEnd() {
  if (path_.empty()) return std::nullopt;
  std::string ignored;
  const std::optional<std::string> text = ReadFileBytes(path_, "trace file", &ignored);
  // A file that shrank was replaced (a support engineer may move it aside): read anew.
  if (!text) return std::nullopt;
  if (text->size() < read_) read_ = 0;
  const std::string_view fresh = std::string_view(*text).substr(read_);
  // Only whole lines: the plug-in may be writing one right now.
  const size_t end = fresh.rfind('\n');
  if (end == std::string_view::npos) return std::nullopt;
  read_ += end + 1;
  const std::string pid = std::to_string(CurrentProcessId());
  std::optional<TraceRunEnd> last;
  for (const diagnostics::TraceRecord& line : diagnostics::ParseTraceText(fresh.substr(0, end + 1))) {
    if (line.event != "task-end" || line.Field("pid") != pid) continue;
    if (line.Field("name") == "warm-up") continue;
    last = TraceRunEnd{line.Field("name"), line.Millis("ms").value_or(0)};
  }
  return last;
}

}  // namespace inspector
