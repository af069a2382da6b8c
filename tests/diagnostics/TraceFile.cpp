/*
 * Points the trace at a destination through an environment variable and reads back what was
 * written. A test sets the variable, runs the code under test, then calls ReadLines, which waits
 * for the writer before opening the file. Parsing is left to diagnostics; TraceLine adds number
 * reads that fail the running test.
 */
#include "tests/diagnostics/TraceFile.h"

#include "diagnostics/TraceWriter.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace tracefile {
namespace {

constexpr char kVariable[] = "IVINAMES_TRACE";

}  // namespace

void SetVariable(const std::string& value) { scratch::SetEnvironment(kVariable, value.c_str()); }

void UnsetVariable() { scratch::SetEnvironment(kVariable, nullptr); }

std::string TemporaryFolder() { return std::filesystem::temp_directory_path().string(); }

std::string ScratchPath() {
  const std::string path = (std::filesystem::temp_directory_path() / scratch::Name(".txt")).string();
  // A file left under this name would make a later Exists check true.
  Remove(path);
  return path;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void Remove(const std::string& path) {
  // With an error code the call does not throw, so removing an absent file is harmless.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

int64_t TraceLine::Number(std::string_view key) const {
  const std::string text = Field(key);
  size_t used = 0;
  int64_t value = 0;
  try {
    // When stoll throws, used stays 0 and the check below fails; "12ms" fails too, with 2 of 4
    // characters used.
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(!text.empty() && used == text.size())
      << key << " is no number in: " << raw;
  return value;
}

double TraceLine::Milliseconds(std::string_view key) const {
  const std::string text = Field(key);
  const size_t point = text.find('.');
  // The point and three decimals make 4: "1.234" gives 5 - 1, while "1.23" gives 3 and fails.
  EXPECT_TRUE(point != std::string::npos && text.size() - point == 4)
      << key << " is no time in milliseconds in: " << raw;
  return std::atof(text.c_str());
}

TraceLine ParseLine(std::string_view raw) { return TraceLine{diagnostics::ParseTraceRecord(raw)}; }

bool WaitUntilWritten() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!diagnostics::AllWritten()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<TraceLine> ReadLines(const std::string& path) {
  EXPECT_TRUE(WaitUntilWritten()) << "the trace writer did not take every line to " << path;
  // Binary mode keeps line ends as written; a missing file yields empty text.
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)),
                         std::istreambuf_iterator<char>());
  std::vector<TraceLine> lines;
  for (diagnostics::TraceRecord& record : diagnostics::ParseTraceText(text)) {
    lines.push_back(TraceLine{std::move(record)});
  }
  return lines;
}

// Returns copies, so callers may pass a temporary.
std::vector<TraceLine> Events(const std::vector<TraceLine>& lines, std::string_view event) {
  std::vector<TraceLine> found;
  for (const TraceLine& line : lines) {
    if (line.event == event) found.push_back(line);
  }
  return found;
}

}  // namespace tracefile
