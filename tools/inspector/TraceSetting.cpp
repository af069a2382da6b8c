// IVINAMES_TRACE as the plug-in will take it.
#include "tools/inspector/TraceSetting.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tools/inspector/SystemText.h"

namespace inspector {

TraceSetting ReadTraceSetting() {
  TraceSetting trace;
  const DWORD size = GetEnvironmentVariableA("IVINAMES_TRACE", nullptr, 0);
  if (size <= 1) return trace;
  std::string value(size, '\0');
  value.resize(GetEnvironmentVariableA("IVINAMES_TRACE", value.data(), size));
  if (value.empty()) return trace;
  trace.on = true;
  trace.target = value;
  if (SameName(value, "debug")) {
    trace.opened = true;
    return trace;
  }
  const HANDLE file = CreateFileA(value.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    trace.problem = SystemMessage(GetLastError(), value);
    return trace;
  }
  CloseHandle(file);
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
