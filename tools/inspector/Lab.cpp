// Reading a lab file: one statement a line, fields separated by blanks.
#include "tools/inspector/Lab.h"

#include <charconv>

namespace inspector {
namespace {

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) fields.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

struct Statement {
  const char* keyword;
  size_t fields;  // after the keyword
  const char* usage;
};

constexpr Statement kStatements[] = {
    {"logical", 5, "logical <name> <vi> <driver> <class> <prefix>"},
    {"device", 3, "device <name> <class> <prefix>"},
    {"visa", 1, "visa <resource>"},
    {"session", 1, "session <name>"},
    {"delay", 2, "delay modular|visa <milliseconds>"},
};

std::optional<uint32_t> Milliseconds(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 60000) {
    return std::nullopt;
  }
  return value;
}

// Adds one statement to the lab; an error message when it is malformed.
std::optional<std::string> Apply(const std::vector<std::string>& f, Lab& lab) {
  const Statement* statement = nullptr;
  for (const Statement& known : kStatements) {
    if (f[0] == known.keyword) statement = &known;
  }
  if (statement == nullptr) {
    return "unknown statement '" + f[0] + "' (expected logical, device, visa, session or delay)";
  }
  if (f.size() != statement->fields + 1) {
    return "'" + f[0] + "' takes " + std::to_string(statement->fields) + " field" +
           (statement->fields == 1 ? "" : "s") + ": " + statement->usage;
  }
  if (f[0] == "logical") {
    lab.logicalNames.push_back({f[1], f[2], f[3], f[4], f[5]});
  } else if (f[0] == "device") {
    lab.devices.push_back({f[1], f[2], f[3]});
  } else if (f[0] == "visa") {
    lab.visaNames.push_back(f[1]);
  } else if (f[0] == "session") {
    lab.sessions.push_back(f[1]);
  } else {
    const std::optional<uint32_t> ms = Milliseconds(f[2]);
    if (!ms) return "delay '" + f[2] + "' is not a number of milliseconds up to 60000";
    if (f[1] == "modular") {
      lab.modularDelayMs = *ms;
    } else if (f[1] == "visa") {
      lab.visaDelayMs = *ms;
    } else {
      return "delay of '" + f[1] + "': only modular and visa can be delayed";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Lab> ParseLab(std::string_view text, LabError* error) {
  Lab lab;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = line.substr(0, line.find('#'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    if (std::optional<std::string> message = Apply(fields, lab)) {
      *error = LabError{number, std::move(*message)};
      return std::nullopt;
    }
  }
  return lab;
}

}  // namespace inspector
