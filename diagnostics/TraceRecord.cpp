// Splitting trace lines into their fields.
#include "diagnostics/TraceRecord.h"

#include <algorithm>
#include <charconv>

namespace diagnostics {
namespace {

// Turns trace text back into records. ParseTraceText cuts it behind each line feed,
// ParseTraceRecord walks one line from the front, and TakeValue consumes a value from the same
// view, so the walk resumes right behind it. Most faults are noted and the parse goes on; a
// missing space between fields ends the walk. Only one fault is kept, a later one replacing an
// earlier one. Field values stay text until Integer or Millis converts them.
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
    // remove_prefix must not go past the end, so npos, meaning the value is the last on the line,
    // is replaced by the size.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return value;
  }
  text.remove_prefix(1);
  while (!text.empty() && text.front() != '"') {
    const auto byte = static_cast<unsigned char>(text.front());
    // Tested on the raw byte, before unescaping, so a control byte written as an escape is
    // accepted. The fault is only noted; the byte still goes into the value.
    if (byte < 0x20 || byte >= 0x7F) problem = "an unescaped byte in a quoted value";
    if (text.front() != '\\') {
      value += text.front();
      text.remove_prefix(1);
    } else if (text.size() >= 2 && text[1] == '\\') {
      value += '\\';
      text.remove_prefix(2);
    } else if (text.size() >= 4 && text[1] == 'x' && HexValue(text[2]) >= 0 &&
               HexValue(text[3]) >= 0) {
      // Two digits make one byte: \xE9 gives 14 * 16 + 9 = 233. Lower-case digits do not get here,
      // as HexValue answers -1 for them.
      value += static_cast<char>(HexValue(text[2]) * 16 + HexValue(text[3]));
      text.remove_prefix(4);
    } else {
      problem = "a bad escape";
      // Dropping just the backslash keeps the loop moving and lets the characters behind it be
      // read as ordinary text.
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

std::string TraceRecord::Field(std::string_view key) const {
  const auto found = fields.find(std::string(key));
  return found == fields.end() ? std::string() : found->second;
}

std::optional<int64_t> TraceRecord::Integer(std::string_view key) const {
  const std::string text = Field(key);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared as well:
  // "12x" is refused rather than read as 12. A number too large for int64_t comes back as an
  // error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> TraceRecord::Millis(std::string_view key) const {
  const std::string text = Field(key);
  const size_t point = text.find('.');
  // The point and exactly three digits must remain: for "1.234" the point is at 1 and 5 - 1 = 4.
  if (point == std::string::npos || text.size() - point != 4) return std::nullopt;
  // The sign is kept apart because the whole part of "-0.250" is 0 and could not carry it.
  const bool negative = !text.empty() && text[0] == '-';
  const size_t digitsFrom = negative ? 1 : 0;
  if (point == digitsFrom) return std::nullopt;
  int64_t whole = 0;
  int64_t fraction = 0;
  const char* begin = text.data() + digitsFrom;
  const auto [wholeEnd, wholeError] = std::from_chars(begin, text.data() + point, whole);
  const auto [fractionEnd, fractionError] =
      std::from_chars(text.data() + point + 1, text.data() + text.size(), fraction);
  // Both numbers must fill their side of the point. from_chars takes a minus sign, so "1.-23"
  // would give a fraction of -23, which the last test refuses.
  if (wholeError != std::errc() || wholeEnd != text.data() + point ||
      fractionError != std::errc() || fractionEnd != text.data() + text.size() || fraction < 0) {
    return std::nullopt;
  }
  const double value = static_cast<double>(whole) + static_cast<double>(fraction) / 1000.0;
  return negative ? -value : value;
}

TraceRecord ParseTraceRecord(std::string_view raw) {
  TraceRecord line;
  line.raw = raw;
  if (raw.size() < 2 || raw.substr(raw.size() - 2) != "\r\n") {
    line.problem = "no line end";
    // A file passed through a tool that dropped the carriage returns still reads.
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
  } else {
    raw.remove_suffix(2);
  }
  // The line's own end is already removed here, so a carriage return or line feed still found lies
  // within it.
  if (raw.find_first_of("\r\n") != std::string_view::npos) line.problem = "a line end inside";
  constexpr std::string_view kTag = "ivinames";
  if (raw.substr(0, kTag.size()) != kTag) line.problem = "no tag";
  // A line shorter than the tag becomes empty instead of being cut past its end. With a wrong tag
  // the same number of bytes is dropped and the fields are still read.
  raw.remove_prefix(std::min(raw.size(), kTag.size()));
  while (!raw.empty()) {
    if (raw.front() != ' ') {
      line.problem = "no space between fields";
      break;
    }
    raw.remove_prefix(1);
    // Whichever comes first decides: an equals sign makes a field, a space or the end of the line
    // makes an event word.
    const size_t equals = raw.find_first_of("= ");
    if (equals == std::string_view::npos || raw[equals] == ' ') {
      const std::string_view word = raw.substr(0, equals);
      if (!line.event.empty()) line.problem = "two event words";
      line.event = word;
      raw.remove_prefix(word.size());
      // The space behind the word is left in place, since the next round expects to start on one.
      continue;
    }
    const std::string key(raw.substr(0, equals));
    raw.remove_prefix(equals + 1);
    if (line.fields.count(key) != 0) line.problem = "field " + key + " twice";
    // For a repeated key the last value stays.
    line.fields[key] = TakeValue(raw, line.problem);
  }
  if (line.event.empty()) line.problem = "no event";
  for (const char* key : {"t", "pid", "tid"}) {
    if (!line.Has(key)) line.problem = std::string("no ") + key;
  }
  return line;
}

std::vector<TraceRecord> ParseTraceText(std::string_view text) {
  std::vector<TraceRecord> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // The line feed stays with its line, as ParseTraceRecord checks for it. A last piece without
    // one is parsed too: "a\nb" gives "a\n" and "b".
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(ParseTraceRecord(text.substr(start, next - start)));
    start = next;
  }
  return lines;
}

}  // namespace diagnostics
