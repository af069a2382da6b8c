// Reading trace lines back: the inverse of Line.h, for the inspector's `trace` command
// and the tests. A line is the tag "ivinames", then "key=value" fields and exactly one
// event word; quoted values come back unescaped ("\\" and "\xNN"). A line that is not
// well formed is still returned, with what is wrong with it in `problem`.
//
// This reads text from outside (a file a customer sends), so it takes any bytes: it
// never throws on content, and every value it gives is made of the bytes it was given.
// It is not part of the plug-in: nothing here runs in the host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostics {

struct TraceRecord {
  std::string raw;      // as written, line end included
  std::string problem;  // empty when the line is well formed; else what is wrong
  std::string event;
  std::map<std::string, std::string> fields;  // t, at, pid, tid and the event's fields

  bool Has(std::string_view key) const { return fields.count(std::string(key)) != 0; }
  std::string Field(std::string_view key) const;  // "" when absent
  // A decimal field; none when absent or not a whole decimal number.
  std::optional<int64_t> Integer(std::string_view key) const;
  // A "1.234" field of milliseconds; none when absent or not of that form.
  std::optional<double> Millis(std::string_view key) const;
};

TraceRecord ParseTraceRecord(std::string_view raw);
// Every line of `text`, each with its line end, in order.
std::vector<TraceRecord> ParseTraceText(std::string_view text);

}  // namespace diagnostics
