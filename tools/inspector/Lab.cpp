// Reading and writing lab files: one statement a line, fields separated by blanks,
// quoted where a field holds a blank, a quote, a '#' or a byte that is not plain text.
#include "tools/inspector/Lab.h"

#include <charconv>
#include <iterator>
#include <utility>
#include <initializer_list>

namespace inspector {
namespace {

// Takes either case. The -1 lets callers test a character and convert it with the same function.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted field that starts at line[at], the opening quote; `at` ends after the
// closing one. An error message when it is not closed or has an unknown escape.
std::optional<std::string> Quoted(std::string_view line, size_t& at, std::string* field) {
  // The first step passes the opening quote. As in the other readers of a line here, an empty
  // optional means success and a string is the error.
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      // Only the end of the line, a blank, a tab or the start of a comment may follow, so "a"b is
      // refused and not read as two fields or one.
      if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '#') {
        return std::string("a quoted field must be followed by a blank");
      }
      return std::nullopt;
    }
    if (c != '\\') {
      *field += c;
      continue;
    }
    // A backslash that ends the line yields '\0', which matches no known escape and so ends in the
    // error below.
    const char escaped = at + 1 < line.size() ? line[at + 1] : '\0';
    if (escaped == '"' || escaped == '\\') {
      *field += escaped;
      ++at;
    } else if (escaped == 'x' && at + 3 < line.size() && HexDigit(line[at + 2]) >= 0 &&
               HexDigit(line[at + 3]) >= 0) {
      *field += static_cast<char>(HexDigit(line[at + 2]) * 16 + HexDigit(line[at + 3]));
      // Stops on the last digit, and the loop's own step then passes it. With the backslash of
      // \x41 at 5, the digits are at 7 and 8, the byte is 4 * 16 + 1 = 65, and reading goes on at
      // 9.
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
    // Reached after trailing blanks or at a comment; without this check they would add an empty
    // field.
    if (at == line.size() || line[at] == '#') break;
    std::string field;
    if (line[at] == '"') {
      if (std::optional<std::string> error = Quoted(line, at, &field)) return error;
    } else {
      // A bare field ends at a blank, a tab or a '#', so DMM1#old reads as DMM1 and a comment.
      // Quotes and backslashes inside it are ordinary characters. It has at least one character,
      // so the loop always moves on.
      const size_t end = line.find_first_of(" \t#", at);
      field = line.substr(at, end == std::string_view::npos ? line.size() - at : end - at);
      at += field.size();
    }
    // A quoted "" is pushed as an empty field and counts towards the statement's fields.
    fields->push_back(std::move(field));
  }
  return std::nullopt;
}

struct Statement {
  const char* keyword;
  // Apply checks these counts before it reads any field by index, so a `fewest` set too low would
  // allow reads past the end.
  size_t fewest, most;  // fields after the keyword
  const char* usage;
};

// A row here is not enough for a new statement. Apply needs a branch for it too, or it falls into
// the last one, which takes the first field for a source.
constexpr Statement kStatements[] = {
    {"logical", 5, 5, "logical <name> <vi> <driver> <class> <prefix>"},
    {"device", 3, 3, "device <name> <class> <prefix>"},
    {"visa", 1, 1, "visa <resource>"},
    {"session", 1, 1, "session <name>"},
    {"delay", 2, 3, "delay store|modular|visa [<step>] <milliseconds>"},
    {"missing", 1, 1, "missing store|modular|visa"},
    {"fail", 2, 4, "fail store|modular|visa [<step> [<n>]] <status>"},
    {"codepage", 1, 1, "codepage <number>"},
    {"captured", 0, 0, "captured"},
};

// The index of a word is the value of its LabStep. LabStepWord and StepWord both cast between the
// two, so the order must follow the enum.
constexpr const char* kStepWords[] = {"open", "count", "name", "vi",   "driver",
                                      "class", "prefix", "first", "next", "read"};

// The steps that each source may fail at, and those of one entry (which take its number).
struct SourceSteps {
  std::vector<LabStep> fail;
  // A subset of `fail`. Delays never take an entry number.
  std::vector<LabStep> ofEntry;
  std::vector<LabStep> delay;
  // Used when the statement names no step. It must not be a step of one entry, because such a
  // statement has no place for the number.
  LabStep defaultFail;
  LabStep defaultDelay;
};

// The rows are indexed by the value of LabSourceName and must keep its order. The table is built
// on the first call and lives to the end of the program, so the reference may be kept.
const SourceSteps& StepsOf(LabSourceName source) {
  static const SourceSteps kSteps[] = {
      {{LabStep::Open, LabStep::Count, LabStep::Name, LabStep::Vi, LabStep::Driver,
        LabStep::Class, LabStep::Prefix},
       {LabStep::Name, LabStep::Vi, LabStep::Driver, LabStep::Class, LabStep::Prefix},
       {LabStep::Open, LabStep::Count, LabStep::Read},
       LabStep::Count,
       LabStep::Open},
      {{LabStep::Open, LabStep::Name, LabStep::Class, LabStep::Prefix},
       {LabStep::Name, LabStep::Class, LabStep::Prefix},
       {LabStep::Open, LabStep::Read},
       LabStep::Open,
       LabStep::Open},
      {{LabStep::First, LabStep::Next},
       {LabStep::Next},
       {LabStep::First, LabStep::Next},
       LabStep::First,
       LabStep::First},
  };
  return kSteps[static_cast<int>(source)];
}

bool Has(const std::vector<LabStep>& steps, LabStep step) {
  for (const LabStep known : steps) {
    if (known == step) return true;
  }
  return false;
}

std::string StepList(const std::vector<LabStep>& steps) {
  std::string list;
  for (const LabStep step : steps) {
    list += (list.empty() ? "" : ", ") + std::string(LabStepWord(step));
  }
  return list;
}

// Knows the steps of all sources; whether the step suits the source at hand is for the caller to
// check.
std::optional<LabStep> StepWord(const std::string& word) {
  for (size_t i = 0; i < std::size(kStepWords); ++i) {
    if (word == kStepWords[i]) return static_cast<LabStep>(i);
  }
  return std::nullopt;
}

std::optional<LabSourceName> SourceWord(const std::string& word) {
  for (int i = 0; i < 3; ++i) {
    if (word == kLabSourceWords[i]) return static_cast<LabSourceName>(i);
  }
  return std::nullopt;
}

// A status as a capture writes it: decimal, or 0x and up to eight hexadecimal digits.
std::optional<int32_t> Status(const std::string& text) {
  // Hexadecimal is read as unsigned and then cast, because a status with the top bit set does not
  // fit a signed parse: 0xFFFFFFFF becomes -1. Decimal may carry a minus sign.
  const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  if (hex) {
    uint32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, 16);
    // Refuses trailing characters, a bare 0x and a value of more than 32 bits.
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Accepts the text only when all of it is an unsigned decimal number no greater than `most`. Empty
// text, a sign and "12a" are refused.
std::optional<uint32_t> Whole(const std::string& text, uint32_t most) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > most) {
    return std::nullopt;
  }
  return value;
}

constexpr uint32_t kMostMilliseconds = 60000;

// A statement's step and entry number, from the fields between its source and its
// value; an error message when they are not of that source.
std::optional<std::string> StepAndEntry(const std::vector<std::string>& f, LabSourceName source,
                                        bool failing, LabStep* step, uint32_t* entry) {
  // Requires at least three fields, which Apply has checked by then. The step is always set on
  // success; the entry is written only for a step of one entry and otherwise keeps the caller's 0.
  const SourceSteps& steps = StepsOf(source);
  const std::string& keyword = f[0];
  // For "fail store name 2 0x1" there are five fields, so 2 lie between; "fail store 0x1" has 0
  // and takes the default step. With fewer than three fields the unsigned subtraction would wrap.
  const size_t between = f.size() - 3;  // fields besides keyword, source and value
  if (between == 0) {
    *step = failing ? steps.defaultFail : steps.defaultDelay;
    return std::nullopt;
  }
  const std::vector<LabStep>& allowed = failing ? steps.fail : steps.delay;
  const std::optional<LabStep> named = StepWord(f[2]);
  if (!named || !Has(allowed, *named)) {
    return "'" + keyword + " " + f[1] + "' of step '" + f[2] + "': the steps are " +
           StepList(allowed);
  }
  *step = *named;
  const bool ofEntry = failing && Has(steps.ofEntry, *named);
  // A step of one entry must have its number and another step must not. "fail visa next 0x1" lacks
  // it, and "fail store open 2 0x1" has one too many; each gets its own message.
  if (ofEntry != (between == 2)) {
    return ofEntry ? "'fail " + f[1] + " " + f[2] + "' takes the number of its entry: fail " +
                         f[1] + " " + f[2] + " <n> <status>"
                   : "'" + keyword + " " + f[1] + " " + f[2] + "' takes no entry number";
  }
  if (ofEntry) {
    const std::optional<uint32_t> n = Whole(f[3], kLabMostEntries);
    if (!n || *n == 0) return "entry '" + f[3] + "' is not a number from 1";
    *entry = *n;
  }
  return std::nullopt;
}

// Adds one statement to the lab; an error message when it is malformed.
std::optional<std::string> Apply(const std::vector<std::string>& f, Lab& lab) {
  // Expects at least the keyword in `f`. Every check comes before the change it guards, so a
  // refused statement leaves the lab as it was.
  const Statement* statement = nullptr;
  for (const Statement& known : kStatements) {
    if (f[0] == known.keyword) statement = &known;
  }
  if (statement == nullptr) {
    return "unknown statement '" + f[0] +
           "' (expected logical, device, visa, session, delay, missing, fail, codepage or "
           "captured)";
  }
  const size_t given = f.size() - 1;
  if (given < statement->fewest || given > statement->most) {
    const std::string count = statement->fewest == statement->most
                                  ? std::to_string(statement->fewest)
                                  : std::to_string(statement->fewest) + " to " +
                                        std::to_string(statement->most);
    return "'" + f[0] + "' takes " + count + " field" + (statement->most == 1 ? "" : "s") +
           ": " + statement->usage;
  }
  // The count check above makes the fixed indices in these branches valid.
  if (f[0] == "logical") {
    lab.logicalNames.push_back({f[1], f[2], f[3], f[4], f[5]});
  } else if (f[0] == "device") {
    lab.devices.push_back({f[1], f[2], f[3]});
  } else if (f[0] == "visa") {
    lab.visaNames.push_back(f[1]);
  } else if (f[0] == "session") {
    lab.sessions.push_back(f[1]);
  } else if (f[0] == "captured") {
    lab.captured = true;
  } else if (f[0] == "codepage") {
    const std::optional<uint32_t> page = Whole(f[1], 65535);
    if (!page || *page == 0) return "code page '" + f[1] + "' is not a number from 1 to 65535";
    lab.codePage = page;
  } else {
    // Only delay, missing and fail get here, and all three name a source first.
    const std::optional<LabSourceName> source = SourceWord(f[1]);
    if (!source) return "'" + f[0] + "' of '" + f[1] + "': the sources are store, modular and visa";
    if (f[0] == "missing") {
      lab.missing[static_cast<int>(*source)] = true;
      return std::nullopt;
    }
    const bool failing = f[0] == "fail";
    LabStep step = LabStep::Open;
    uint32_t entry = 0;
    if (std::optional<std::string> error = StepAndEntry(f, *source, failing, &step, &entry)) {
      return error;
    }
    if (failing) {
      // The status is the last field, wherever the optional step and entry put it.
      const std::optional<int32_t> status = Status(f.back());
      if (!status || *status == 0) {
        return "fail status '" + f.back() +
               "' is not a failing status (decimal or 0x hexadecimal)";
      }
      // A later failure for the same source, step and entry replaces the earlier one.
      std::erase_if(lab.failures, [&](const LabFailure& known) {
        return known.source == *source && known.step == step && known.entry == entry;
      });
      // Must go at the end: ParseLab takes failures.back() as the one just given.
      lab.failures.push_back({*source, step, entry, *status});
    } else {
      const std::optional<uint32_t> ms = Whole(f.back(), kMostMilliseconds);
      if (!ms) return "delay '" + f.back() + "' is not a number of milliseconds up to 60000";
      // Delays have no entry, so source and step alone decide which one is replaced.
      std::erase_if(lab.delays, [&](const LabDelay& known) {
        return known.source == *source && known.step == step;
      });
      lab.delays.push_back({*source, step, *ms});
    }
  }
  return std::nullopt;
}

// An entry that a failure names must be in the lab: a read of the fifth logical name of
// a store of three is no step of any walk.
std::optional<std::string> EntryMissing(const Lab& lab, const LabFailure& failure) {
  // Entry 0 means the step concerns the whole source. `next` is let through unchecked, and as it
  // is the only entry step of VISA, just the store and the devices are left to count.
  if (failure.entry == 0 || failure.step == LabStep::Next) return std::nullopt;
  const size_t count = failure.source == LabSourceName::Store ? lab.logicalNames.size()
                                                              : lab.devices.size();
  if (failure.entry <= count) return std::nullopt;
  const char* kind = failure.source == LabSourceName::Store ? "logical names" : "devices";
  return "'fail " + std::string(kLabSourceWords[static_cast<int>(failure.source)]) + " " +
         LabStepWord(failure.step) + " " + std::to_string(failure.entry) + "': the lab has " +
         std::to_string(count) + " " + kind;
}

}  // namespace

const char* LabStepWord(LabStep step) { return kStepWords[static_cast<int>(step)]; }

// Reads on after a bad line so that all errors are gathered in one pass. `errors` should be empty
// at the start, since anything in it makes the result none.
std::optional<Lab> ParseLab(std::string_view text, std::vector<LabError>* errors) {
  Lab lab;
  int number = 0;
  // The entries are checked only after the last line, because a fail statement may stand before
  // the names it counts. A failure that a later one replaced is still checked, under its own line.
  std::vector<std::pair<LabFailure, int>> failureLines;  // each failure given, and its line
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Lets files with CRLF line ends read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> fields;
    std::optional<std::string> message = Fields(line, &fields);
    // Blank and comment lines are skipped here but already counted, so error lines match the file.
    if (!message && fields.empty()) continue;
    if (!message) message = Apply(fields, lab);
    if (message) {
      errors->push_back(LabError{number, std::move(*message)});
    } else if (fields[0] == "fail") {
      failureLines.emplace_back(lab.failures.back(), number);
    }
  }
  for (const auto& [failure, line] : failureLines) {
    if (std::optional<std::string> message = EntryMissing(lab, failure)) {
      errors->push_back(LabError{line, std::move(*message)});
    }
  }
  if (!errors->empty()) return std::nullopt;
  return lab;
}

namespace {

// Always writes eight digits, from the highest four bits down. The unsigned cast keeps the bits of
// a negative status: -1 gives 0xFFFFFFFF, which Status turns back into -1.
std::string StatusWord(int32_t status) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string word = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    word += kHex[(static_cast<uint32_t>(status) >> shift) & 15];
  }
  return word;
}

// An empty field needs quotes or it would vanish when read back. The byte is compared as unsigned,
// since a plain char above 0x7F may be negative.
bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return true;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F || c == '"' || c == '#' || c == '\\') return true;
  }
  return false;
}

}  // namespace

// The reverse of Fields and Quoted: what it writes, they read back byte for byte. A tab (byte 9)
// becomes \x09, while a blank stands as it is inside the quotes.
std::string LabField(std::string_view field) {
  if (!NeedsQuotes(field)) return std::string(field);
  std::string quoted = "\"";
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < ' ' || byte >= 0x7F) {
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

// Works out which names can still be reached when the lab's missing sources and failures apply.
// The lab passed in is left unchanged.
Lab ReachableNames(const Lab& lab) {
  Lab reachable = lab;
  bool cut[3] = {lab.missing[0], lab.missing[1], lab.missing[2]};
  // An entry whose name cannot be read gives out no name: it is cleared, and dropped
  // once every failure is seen.
  for (const LabFailure& failure : lab.failures) {
    const auto source = static_cast<size_t>(failure.source);
    // A failure without an entry number hits the source as a whole, so none of its names are kept.
    if (failure.entry == 0) cut[source] = true;
    // The first name comes from the `first` step, so when the second `next` fails two names have
    // been given out: "fail visa next 2" keeps 2.
    if (failure.step == LabStep::Next && failure.entry < reachable.visaNames.size()) {
      reachable.visaNames.resize(failure.entry);
    }
    // A failure to read the vi, driver, class or prefix of an entry does not take its name away.
    if (failure.step != LabStep::Name || failure.entry == 0) continue;
    const size_t at = failure.entry - 1;
    if (failure.source == LabSourceName::Store && at < reachable.logicalNames.size()) {
      // Cleared and not erased, so that later failures still find their entries: erasing entry 2
      // would move entry 3 into its place.
      reachable.logicalNames[at] = {};
    }
    if (failure.source == LabSourceName::Modular && at < reachable.devices.size()) {
      reachable.devices[at] = {};
    }
  }
  // Drops whatever equals a default entry, so a logical name given with all its fields empty goes
  // too.
  std::erase(reachable.logicalNames, LabLogicalName{});
  std::erase(reachable.devices, LabDevice{});
  if (cut[static_cast<int>(LabSourceName::Store)]) reachable.logicalNames.clear();
  if (cut[static_cast<int>(LabSourceName::Modular)]) reachable.devices.clear();
  if (cut[static_cast<int>(LabSourceName::Visa)]) reachable.visaNames.clear();
  return reachable;
}

// Writes the lab in the form that ParseLab reads. The failures may come before the names they
// count because ParseLab checks entries last.
std::string LabStatements(const Lab& lab) {
  std::string text;
  // Quotes each field as needed. The views may point at temporaries such as the result of
  // to_string, which live until the call returns, so they must not be stored.
  const auto line = [&](std::initializer_list<std::string_view> fields) {
    std::string statement;
    for (const std::string_view field : fields) {
      statement += (statement.empty() ? "" : " ") + LabField(field);
    }
    text += statement + "\n";
  };
  if (lab.captured) line({"captured"});
  if (lab.codePage) line({"codepage", std::to_string(*lab.codePage)});
  for (int i = 0; i < 3; ++i) {
    if (lab.missing[i]) line({"missing", kLabSourceWords[i]});
  }
  for (const LabFailure& failure : lab.failures) {
    const char* source = kLabSourceWords[static_cast<int>(failure.source)];
    const std::string status = StatusWord(failure.status);
    // The number is left out when it is 0, since StepAndEntry refuses one on a step of the whole
    // source.
    if (failure.entry == 0) {
      line({"fail", source, LabStepWord(failure.step), status});
    } else {
      line({"fail", source, LabStepWord(failure.step), std::to_string(failure.entry), status});
    }
  }
  for (const LabDelay& delay : lab.delays) {
    line({"delay", kLabSourceWords[static_cast<int>(delay.source)], LabStepWord(delay.step),
          std::to_string(delay.ms)});
  }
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
