// What the trace wrote, as tests read it: the variable set for this process, a scratch
// file for the lines, and each line split into its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/TraceRecord.h"

namespace tracefile {

// Sets or unsets IVINAMES_TRACE for this process; call it before the system's first
// look at the variable (the first entry-point call).
void SetVariable(const std::string& value);
void UnsetVariable();

// A path in the temporary folder, named after the running test and the process, with
// no file there yet.
std::string ScratchPath();
// The temporary folder itself.
std::string TemporaryFolder();

bool Exists(const std::string& path);
void Remove(const std::string& path);

// A line as diagnostics/TraceRecord.h reads it, with reads of numbers that fail the
// test when the field is not of its form.
struct TraceLine : diagnostics::TraceRecord {
  int64_t Number(std::string_view key) const;       // a decimal field; fails the test if not
  double Milliseconds(std::string_view key) const;  // a "1.234" field
};

TraceLine ParseLine(std::string_view raw);
// Waits, a few seconds at most, until this process's trace writer has taken every line
// handed to it so far to its sink; false when it has not by then.
bool WaitUntilWritten();
// Every line of the file, in order (none when there is no file), once this process's
// writer has written what it was handed.
std::vector<TraceLine> ReadLines(const std::string& path);
// The lines of one event, in order.
std::vector<TraceLine> Events(const std::vector<TraceLine>& lines, std::string_view event);

}  // namespace tracefile
