#include "tests/diagnostics/TraceFile.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tracefile {
namespace {

constexpr char kVariable[] = "IVINAMES_TRACE";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value at `text` (unquoted up to a space, or quoted and unescaped); moves `text`
// past it. Sets `problem` when it is malformed.
std::string TakeValue(std::string_view& text, std::string& problem) {
  std::string value;
  if (text.empty() || text.front() != '"') {
    const size_t end = text.find(' ');
    value = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return value;
  }
  text.remove_prefix(1);
  while (!text.empty() && text.front() != '"') {
    const auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x20 || byte >= 0x7F) problem = "an unescaped byte in a quoted value";
    if (text.front() != '\\') {
      value += text.front();
      text.remove_prefix(1);
    } else if (text.size() >= 2 && text[1] == '\\') {
      value += '\\';
      text.remove_prefix(2);
    } else if (text.size() >= 4 && text[1] == 'x' && HexValue(text[2]) >= 0 &&
               HexValue(text[3]) >= 0) {
      value += static_cast<char>(HexValue(text[2]) * 16 + HexValue(text[3]));
      text.remove_prefix(4);
    } else {
      problem = "a bad escape";
      text.remove_prefix(1);
    }
  }
  if (text.empty()) {
    problem = "an unterminated quoted value";
  } else {
    text.remove_prefix(1);
  }
  return value;
}

}  // namespace

void SetVariable(const std::string& value) {
#if defined(_WIN32)
  ASSERT_NE(SetEnvironmentVariableA(kVariable, value.c_str()), 0);
#else
  ASSERT_EQ(setenv(kVariable, value.c_str(), 1), 0);
#endif
}

void UnsetVariable() {
#if defined(_WIN32)
  SetEnvironmentVariableA(kVariable, nullptr);
#else
  unsetenv(kVariable);
#endif
}

std::string TemporaryFolder() { return std::filesystem::temp_directory_path().string(); }

std::string ScratchPath() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
#if defined(_WIN32)
  const unsigned long process = GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  const std::string name = std::string("ivinames-") + test->test_suite_name() + "." +
                           test->name() + "-" + std::to_string(process) + ".txt";
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  Remove(path);
  return path;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void Remove(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::string TraceLine::Field(std::string_view key) const {
  const auto found = fields.find(std::string(key));
  return found == fields.end() ? std::string() : found->second;
}

int64_t TraceLine::Number(std::string_view key) const {
  const std::string text = Field(key);
  size_t used = 0;
  int64_t value = 0;
  try {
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
  EXPECT_TRUE(point != std::string::npos && text.size() - point == 4)
      << key << " is no time in milliseconds in: " << raw;
  return std::atof(text.c_str());
}

TraceLine ParseLine(std::string_view raw) {
  TraceLine line;
  line.raw = raw;
  if (raw.size() < 2 || raw.substr(raw.size() - 2) != "\r\n") {
    line.problem = "no line end";
  } else {
    raw.remove_suffix(2);
  }
  if (raw.find_first_of("\r\n") != std::string_view::npos) line.problem = "a line end inside";
  constexpr std::string_view kTag = "ivinames";
  if (raw.substr(0, kTag.size()) != kTag) line.problem = "no tag";
  raw.remove_prefix(std::min(raw.size(), kTag.size()));
  while (!raw.empty()) {
    if (raw.front() != ' ') {
      line.problem = "no space between fields";
      break;
    }
    raw.remove_prefix(1);
    const size_t equals = raw.find_first_of("= ");
    if (equals == std::string_view::npos || raw[equals] == ' ') {
      const std::string_view word = raw.substr(0, equals);
      if (!line.event.empty()) line.problem = "two event words";
      line.event = word;
      raw.remove_prefix(word.size());
      continue;
    }
    const std::string key(raw.substr(0, equals));
    raw.remove_prefix(equals + 1);
    if (line.fields.count(key) != 0) line.problem = "field " + key + " twice";
    line.fields[key] = TakeValue(raw, line.problem);
  }
  if (line.event.empty()) line.problem = "no event";
  for (const char* key : {"t", "pid", "tid"}) {
    if (!line.Has(key)) line.problem = std::string("no ") + key;
  }
  return line;
}

std::vector<TraceLine> ReadLines(const std::string& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)),
                         std::istreambuf_iterator<char>());
  std::vector<TraceLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(ParseLine(std::string_view(text).substr(start, next - start)));
    start = next;
  }
  return lines;
}

std::vector<TraceLine> Events(const std::vector<TraceLine>& lines, std::string_view event) {
  std::vector<TraceLine> found;
  for (const TraceLine& line : lines) {
    if (line.event == event) found.push_back(line);
  }
  return found;
}

}  // namespace tracefile
