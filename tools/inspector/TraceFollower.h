// The lines that the plug-in of this process adds to its trace file, read as they come:
// `list` reads them after each complete list to tell which background run held it up.
// Nothing is read while the trace is off, goes to the debugger, or cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/inspector/TraceSetting.h"

namespace inspector {

// A background run's end as the trace gives it.
struct TraceRunEnd {
  std::string name;  // "modular-instruments" or "visa"
  double ms = 0;
};

class TraceFollower {
 public:
  explicit TraceFollower(const TraceSetting& setting);

  // Marks the end of the file as read: later calls see only lines written after this.
  void Skip();
  // Of the lines written since the last call (or Skip), the last end of a refresh run of
  // this process; none when there is none or the trace is not read.
  std::optional<TraceRunEnd> LastRunEnd();

 private:
  static constexpr size_t kMostBytes = 16 << 20;
  std::string path_;   // empty: nothing to follow
  uint64_t read_ = 0;  // bytes of the file already read
};

}  // namespace inspector
