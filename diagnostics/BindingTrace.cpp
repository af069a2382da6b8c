// The "bind" and "host" lines.
#include "diagnostics/BindingTrace.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace diagnostics {
namespace {

// Room for a module's path; a longer one is cut.
constexpr size_t kPathBytes = 1024;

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

// "major.minor" of an image version word (major in the low 16 bits) into `buffer`.
std::string_view VersionText(uint32_t word, char (&buffer)[12]) {
  char* end = buffer + sizeof buffer;
  char* begin = end;
  const auto prepend = [&](uint32_t value) {
    do {
      *--begin = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  };
  prepend(word >> 16);
  *--begin = '.';
  prepend(word & 0xFFFF);
  return {begin, static_cast<size_t>(end - begin)};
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
    line.Number("error", error);
  } else if (havePath) {
    line.Text("path", path);
  }
  if (binding.missing != nullptr) line.Text("missing", binding.missing);
  Write(line);
}

namespace detail {

void NoteHostModule(platform::Module module) noexcept {
  if (module == nullptr || !FirstSighting(module)) return;
  char path[kPathBytes];
  Line line("host");
  if (platform::ModuleFilePath(module, path, sizeof path)) line.Text("path", path);
  char version[12];
  line.Word("version", VersionText(platform::ModuleImageVersionWord(module), version));
  Write(line);
}

}  // namespace detail
}  // namespace diagnostics
