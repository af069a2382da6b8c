// Whether the plug-in that the inspector loads will write a trace: IVINAMES_TRACE as the
// plug-in reads it, and for a file whether it can be opened for appending, so that a
// trace that silently stays empty is told before the run.
#pragma once

#include <string>

namespace inspector {

struct TraceSetting {
  bool on = false;      // the variable is set and not empty
  std::string target;   // its value: a file, or "debug"
  bool opened = false;  // the file could be opened for appending (always so for debug)
  std::string problem;  // why it could not, the system's reason
};

// Reads the variable and, for a file, opens it for appending once (making it when it is
// missing, as the plug-in's first line would).
TraceSetting ReadTraceSetting();

// "trace: on, appending to C:\t.txt" and the like; empty when the trace is off.
std::string TraceText(const TraceSetting& trace);

}  // namespace inspector
