// Reading and writing lab files: one statement a line, fields separated by blanks,
// quoted where a field holds a blank, a quote, a '#' or a byte that is not plain text.
#include "tools/inspector/Lab.h"

#include <charconv>
#include <initializer_list>

namespace inspector {
namespace {

// Returns -1 for anything else, which callers must rule out before they compute with the result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted field that starts at line[at], the opening quote; `at` ends after the
// closing one. An error message when it is not closed or has an unknown escape.
std::optional<std::string> Quoted(std::string_view line, size_t& at, std::string* field) {
  // The first step passes the opening quote. Text is appended to `field` as it is read, so after
  // an error it holds the part before the fault.
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      // The character after the closing quote is checked so that "a"b is refused and not split
      // into two fields. A '#' may follow directly, as it starts a comment.
      ++at;
      if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '#') {
        return std::string("a quoted field must be followed by a blank");
      }
      return std::nullopt;
    }
    if (c != '\\') {
      *field += c;
      continue;
    }
    // A backslash at the very end of the line yields a zero here, which matches no known escape
    // and so ends in the error.
    const char escaped = at + 1 < line.size() ? line[at + 1] : '\0';
    if (escaped == '"' || escaped == '\\') {
      *field += escaped;
      ++at;
    } else if (escaped == 'x' && at + 3 < line.size() && HexDigit(line[at + 2]) >= 0 &&
               HexDigit(line[at + 3]) >= 0) {
      *field += static_cast<char>(HexDigit(line[at + 2]) * 16 + HexDigit(line[at + 3]));
      // Skips the x and both digits, and the loop's own step passes the last one. For \x41 the
      // value is 4 * 16 + 1 = 65, the letter A.
      at += 3;
    } else {
      return std::string("unknown escape in a quoted field (\\\\, \\\" and \\xHH are known)");
    }
  }
  return std::string("a quoted field is not closed");
}

// The fields of one line, up to a '#' that is not inside quotes.
std::optional<std::string> Fields(std::string_view line, std::vector<std::string>* fields) {
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] == '#') break;
    std::string field;
    if (line[at] == '"') {
      if (std::optional<std::string> error = Quoted(line, at, &field)) return error;
    } else {
      // An unquoted field ends at a '#' even without a blank before it: DMM#1 gives the field DMM
      // and a comment. A quote or a backslash inside such a field is an ordinary character.
      const size_t end = line.find_first_of(" \t#", at);
      field = line.substr(at, end == std::string_view::npos ? line.size() - at : end - at);
      at += field.size();
    }
    fields->push_back(std::move(field));
  }
  return std::nullopt;
}

struct Statement {
  const char* keyword;
  size_t fields;  // after the keyword
  const char* usage;
};

// Each keyword here needs its own branch in Apply, whose last branch takes whatever is left to be
// a delay.
constexpr Statement kStatements[] = {
    {"logical", 5, "logical <name> <vi> <driver> <class> <prefix>"},
    {"device", 3, "device <name> <class> <prefix>"},
    {"visa", 1, "visa <resource>"},
    {"session", 1, "session <name>"},
    {"delay", 2, "delay modular|visa <milliseconds>"},
    {"missing", 1, "missing store|modular|visa"},
    {"fail", 2, "fail store|modular|visa <status>"},
};

std::optional<LabSourceName> SourceWord(const std::string& word) {
  // The index of the word becomes the enumerator and later the index into `lab.sources`, so the
  // three must keep the same order.
  for (int i = 0; i < 3; ++i) {
    if (word == kLabSourceWords[i]) return static_cast<LabSourceName>(i);
  }
  return std::nullopt;
}

// A status as a capture writes it: decimal, or 0x and up to eight hexadecimal digits.
std::optional<int32_t> Status(const std::string& text) {
  const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
  // The prefix is skipped because from_chars does not accept it.
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  if (hex) {
    // Read as unsigned so that statuses with the top bit set fit, then cast to keep the bits:
    // 0xFFFFFFFF becomes -1.
    uint32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, 16);
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // `stop` must reach the end, so a number with something behind it, such as 12ab, is refused. A
  // minus sign is accepted.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<uint32_t> Milliseconds(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, a sign, trailing characters and values too large for the type all fail here, along
  // with those above the limit of one minute.
  if (error != std::errc() || end != text.data() + text.size() || value > 60000) {
    return std::nullopt;
  }
  return value;
}

// Adds one statement to the lab; an error message when it is malformed.
std::optional<std::string> Apply(const std::vector<std::string>& f, Lab& lab) {
  // `f` must hold at least the keyword; ParseLab skips lines without fields before it gets here.
  const Statement* statement = nullptr;
  for (const Statement& known : kStatements) {
    if (f[0] == known.keyword) statement = &known;
  }
  if (statement == nullptr) {
    return "unknown statement '" + f[0] +
           "' (expected logical, device, visa, session, delay, missing or fail)";
  }
  // The count must match exactly, the keyword being the one extra. The branches below index into
  // `f` without further checks and rely on this.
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
  } else if (f[0] == "missing" || f[0] == "fail") {
    const std::optional<LabSourceName> source = SourceWord(f[1]);
    if (!source) return "'" + f[0] + "' of '" + f[1] + "': the sources are store, modular and visa";
    LabSourceState& state = lab.sources[static_cast<int>(*source)];
    if (f[0] == "missing") {
      // `missing` and `failure` are set independently, so a source can carry both; a second fail
      // statement for a source replaces the first status.
      state.missing = true;
    } else if (const std::optional<int32_t> status = Status(f[2]); status && *status != 0) {
      state.failure = status;
    } else {
      return "fail status '" + f[2] + "' is not a failing status (decimal or 0x hexadecimal)";
    }
  } else {
    // The number is checked before the source word, so a statement with both wrong reports the
    // number.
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

// Goes on after a bad line, so that one pass reports all the bad lines. `errors` must come in
// empty, since entries already in it also make the result none.
std::optional<Lab> ParseLab(std::string_view text, std::vector<LabError>* errors) {
  Lab lab;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the end of the text starts no further line: "a\nb\n" is two lines.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Lets files with CR LF line ends read the same; otherwise the CR would become part of the
    // last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    std::optional<std::string> message = Fields(line, &fields);
    // Blank and comment lines are skipped only after they have been counted, so the numbers in
    // errors match the file.
    if (!message && fields.empty()) continue;
    if (!message) message = Apply(fields, lab);
    if (message) errors->push_back(LabError{number, std::move(*message)});
  }
  if (!errors->empty()) return std::nullopt;
  return lab;
}

namespace {

// Writes eight digits from the highest down, in the form Status reads back: -1 becomes 0xFFFFFFFF.
// The cast makes the shifts work on the plain bit pattern.
std::string StatusWord(int32_t status) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string word = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    word += kHex[(static_cast<uint32_t>(status) >> shift) & 15];
  }
  return word;
}

bool NeedsQuotes(std::string_view field) {
  // An empty field would vanish between the blanks when read back, and the statement would then
  // have too few fields.
  if (field.empty()) return true;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F || c == '"' || c == '#' || c == '\\') return true;
  }
  return false;
}

}  // namespace

std::string LabField(std::string_view field) {
  if (!NeedsQuotes(field)) return std::string(field);
  std::string quoted = "\"";
  for (const char c : field) {
    // The unsigned value matters: where char is signed, bytes from 0x80 up are negative, which
    // would spoil both the range test and the index into the hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < ' ' || byte >= 0x7F) {
      // A tab, byte 9, is written as \x09. A blank is kept as it is, since the quotes already
      // protect it.
      static constexpr char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::string LabStatements(const Lab& lab) {
  std::string text;
  // Each field is quoted by itself where needed, so an empty class comes out as "" and the
  // statement keeps the number of fields that Apply demands.
  const auto line = [&](std::initializer_list<std::string_view> fields) {
    std::string statement;
    for (const std::string_view field : fields) {
      statement += (statement.empty() ? "" : " ") + LabField(field);
    }
    text += statement + "\n";
  };
  for (int i = 0; i < 3; ++i) {
    if (lab.sources[i].missing) line({"missing", kLabSourceWords[i]});
    // The views passed to `line` only borrow their text. The temporary from StatusWord lives until
    // the call ends, which is long enough as `line` copies it into `text`.
    if (lab.sources[i].failure) line({"fail", kLabSourceWords[i], StatusWord(*lab.sources[i].failure)});
  }
  // Names are written in the order they are held, so reading the text back gives lists in the same
  // order.
  for (const LabLogicalName& entry : lab.logicalNames) {
    line({"logical", entry.name, entry.vi, entry.driver, entry.driverClass, entry.prefix});
  }
  for (const LabDevice& device : lab.devices) {
    line({"device", device.name, device.deviceClass, device.prefix});
  }
  for (const std::string& name : lab.visaNames) line({"visa", name});
  for (const std::string& name : lab.sessions) line({"session", name});
  return text;
}

}  // namespace inspector
