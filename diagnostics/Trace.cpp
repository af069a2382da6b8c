// The trace's setting, read once, and its sink.
#include "diagnostics/Trace.h"

#include "diagnostics/StartLine.h"
#include "platform/Platform.h"

namespace diagnostics {
namespace detail {

constinit std::atomic<uint8_t> gSwitch{kUnread};

}  // namespace detail
namespace {

constexpr char kVariable[] = "IVINAMES_TRACE";
// Longer values (more than any path that CreateFileA opens) leave the trace off.
constexpr size_t kValueBytes = 1024;

enum class Sink : uint8_t { None, File, Debugger };

// Trivially destructible, so that unloading the system has nothing to undo.
struct Setting {
  Sink sink = Sink::None;
  char path[kValueBytes] = {};
};

bool IsDebug(const char* value) {
  const char kDebug[] = "debug";
  for (size_t i = 0; i < sizeof kDebug; ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDebug[i]) return false;
  }
  return true;
}

void Send(const Setting& setting, Line& line) noexcept {
  const std::string_view text = line.Finish();
  switch (setting.sink) {
    case Sink::File: platform::AppendToFile(setting.path, text.data(), text.size()); break;
    case Sink::Debugger: platform::WriteDebugOutput(text.data()); break;
    case Sink::None: break;
  }
}

Setting Read() noexcept {
  Setting setting;
  if (!platform::EnvironmentValue(kVariable, setting.path, sizeof setting.path)) return setting;
  setting.sink = IsDebug(setting.path) ? Sink::Debugger : Sink::File;
  // Written here, inside the setting's one-time making, so that each process that
  // traces begins with exactly one such line, whichever thread asks first.
  Line start("start");
  FillStartLine(start);
  Send(setting, start);
  return setting;
}

// Made once, by whichever thread asks first; the others wait for it.
const Setting& TheSetting() noexcept {
  static const Setting setting = Read();
  return setting;
}

}  // namespace

namespace detail {

bool ReadSwitch() noexcept {
  const bool on = TheSetting().sink != Sink::None;
  gSwitch.store(on ? kOn : kOff, std::memory_order_relaxed);
  return on;
}

}  // namespace detail

void Write(Line& line) noexcept { Send(TheSetting(), line); }

}  // namespace diagnostics
