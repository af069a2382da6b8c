// IVINAMES_TRACE as the plug-in will take it.
#include "tools/inspector/TraceSetting.h"

#include <cstdint>

#include "tools/inspector/SystemText.h"

namespace inspector {

// Turns the environment variable IVINAMES_TRACE into a TraceSetting and words it for a person.
// ReadTraceSetting() fills in the target first and then sets either opened or problem. TraceText()
// relies on that: it quotes the problem only when opened is false.
TraceSetting ReadTraceSetting() {
  TraceSetting trace;
  std::string value = EnvironmentVariable("IVINAMES_TRACE").value_or("");
  if (value.empty()) return trace;
  trace.on = true;
  trace.target = value;
  if (SameName(value, "debug")) {
    trace.opened = true;
    return trace;
  }
  // A folder cannot be appended to: the system's "access denied" would hide why.
  if (IsFolder(value)) {
    // The value is not empty here, so back() is valid; a folder given with its closing backslash
    // gets no second one.
    trace.problem = "it is a folder; IVINAMES_TRACE names the trace file itself, such as " +
                    FullPath(value) + (value.back() == '\\' ? "" : "\\") + "ivinames-trace.txt";
    return trace;
  }
  if (const uint32_t code = TryOpenForAppending(value); code != 0) {
    trace.problem = SystemMessage(code, value);
    return trace;
  }
  trace.opened = true;
  return trace;
}

std::string TraceText(const TraceSetting& trace) {
  if (!trace.on) return {};
  if (SameName(trace.target, "debug")) return "trace: on, to the debugger's output";
  if (trace.opened) return "trace: on, appending to " + FullPath(trace.target);
  return "trace: IVINAMES_TRACE names " + trace.target +
         ", which cannot be opened for appending (" + trace.problem +
         "), so the plug-in writes no trace";
}

}  // namespace inspector
