// The "start" line's fields.
#include "diagnostics/StartLine.h"

#include <string_view>

namespace diagnostics {
namespace {

// Fills the start line from the local clock and from two modules, the plug-in's own and the
// process's main one. A path that cannot be read leaves its field out, while an unreadable version
// is written as the word none.
constexpr size_t kPathBytes = 1024;
constexpr size_t kVersionBytes = 128;

// The build identifier out of a version text "1.0.0 (build 0123abcd)"; empty if none.
std::string_view BuildOf(std::string_view version) {
  constexpr std::string_view kBuild = "(build ";
  const size_t at = version.find(kBuild);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = version.substr(at + kBuild.size());
  // Without a closing parenthesis find gives npos and the whole rest is taken.
  return rest.substr(0, rest.find(')'));
}

}  // namespace

void FillStartLine(Line& line) noexcept {
  const platform::LocalTime now = platform::LocalTimeNow();
  line.Date("date", now).UtcOffset("utc", now);
  const platform::Module self = platform::OwnModule();
  char path[kPathBytes];
  if (self != nullptr && platform::ModuleFilePath(self, path, sizeof path)) {
    line.Text("plugin", path);
  }
  char version[kVersionBytes];
  if (self != nullptr && platform::ModuleVersionString(self, "FileVersion", version, sizeof version)) {
    line.Text("version", version);
    // A view into the version buffer, which must outlive it.
    const std::string_view build = BuildOf(version);
    if (!build.empty()) line.Word("build", build);
  } else {
    line.Word("version", "none");
  }
  // The buffer can be used again because Line holds its fields in its own text.
  if (platform::ModuleFilePath(platform::MainModule(), path, sizeof path)) {
    line.Text("program", path);
  }
}

}  // namespace diagnostics
