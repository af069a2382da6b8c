// The trace's setting, read once; its lines go to the writer (TraceWriter.h).
#include "diagnostics/Trace.h"

#include "diagnostics/StartLine.h"
#include "diagnostics/TraceWriter.h"
#include "platform/Platform.h"

namespace diagnostics {
namespace detail {

constinit std::atomic<uint8_t> gSwitch{kUnread};

}  // namespace detail
namespace {

constexpr char kVariable[] = "IVINAMES_TRACE";
// Longer values (more than any path that CreateFileA opens) leave the trace off.
constexpr size_t kValueBytes = 1024;

// Trivially destructible, so that unloading the system has nothing to undo here.
struct Setting {
  bool on = false;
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

Setting Read() noexcept {
  Setting setting;
  if (!platform::EnvironmentValue(kVariable, setting.path, sizeof setting.path)) return setting;
  setting.on = true;
  OpenSink(IsDebug(setting.path) ? Sink::Debugger : Sink::File, setting.path);
  // Handed here, inside the setting's one-time making, so that each process that traces
  // begins with exactly one such line, whichever thread asks first. The writer takes it
  // to the sink; nothing here waits for the file.
  Line start("start");
  FillStartLine(start);
  Hand(start.Finish());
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
  const bool on = TheSetting().on;
  gSwitch.store(on ? kOn : kOff, std::memory_order_relaxed);
  return on;
}

}  // namespace detail

void Write(Line& line) noexcept {
  if (TheSetting().on) Hand(line.Finish());
}

}  // namespace diagnostics
