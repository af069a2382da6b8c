// The "bind" and "host" lines.
#include "diagnostics/BindingTrace.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace diagnostics {
namespace {

// Room for a module's path; a longer one is cut.
constexpr size_t kPathBytes = 1024;
// Room for a version text; a longer one is cut.
constexpr size_t kVersionBytes = 128;

// Host modules already reported, claimed by compare-and-exchange (no lock on the
// resolving thread); once all are taken, further modules go unreported.
constinit std::atomic<platform::Module> gHostModules[16] = {};

std::string_view BaseName(const char* path) {
  const char* base = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') base = c + 1;
  }
  return base;
}

// True the first time `module` is offered.
bool FirstSighting(platform::Module module) {
  for (std::atomic<platform::Module>& slot : gHostModules) {
    platform::Module seen = slot.load(std::memory_order_relaxed);
    if (seen == nullptr &&
        slot.compare_exchange_strong(seen, module, std::memory_order_relaxed)) {
      return true;
    }
    // The claim failed: `seen` now holds the module that won the slot.
    if (seen == module) return false;
  }
  return false;
}

}  // namespace

void TraceBinding(const Binding& binding) noexcept {
  // Read before anything else can change the thread's last error, the switch included.
  const uint32_t error = binding.module == nullptr ? platform::LastLoadError() : 0;
  if (!Enabled()) return;
  char path[kPathBytes];
  const bool havePath =
      binding.module != nullptr && platform::ModuleFilePath(binding.module, path, sizeof path);
  Line line("bind");
  if (binding.library != nullptr) {
    line.Text("library", binding.library);
  } else if (havePath) {
    line.Text("library", BaseName(path));
  }
  if (binding.module == nullptr) {
    if (binding.failedPath != nullptr) line.Text("path", binding.failedPath);
    line.Number("error", error);
  } else if (havePath) {
    line.Text("path", path);
  }
  if (binding.module != nullptr) {
    // Which build of which library this is, beside where it was found.
    char text[kVersionBytes];
    if (platform::ModuleVersionString(binding.module, "FileVersion", text, sizeof text)) {
      line.Text("version", text);
    } else {
      line.Word("version", "none");
    }
    if (platform::ModuleVersionString(binding.module, "FileDescription", text, sizeof text)) {
      line.Text("description", text);
    }
  }
  if (binding.missing != nullptr) line.Text("missing", binding.missing);
  if (binding.started >= 0) {
    line.Milliseconds("ms", platform::MicrosecondsSinceLoad() - binding.started);
  }
  Write(line);
}

namespace detail {

void NoteHostModule(platform::Module module) noexcept {
  if (module == nullptr || !FirstSighting(module)) return;
  char path[kPathBytes];
  Line line("host");
  if (platform::ModuleFilePath(module, path, sizeof path)) line.Text("path", path);
  line.ImageVersion("version", platform::ModuleImageVersionWord(module));
  Write(line);
}

}  // namespace detail
}  // namespace diagnostics
