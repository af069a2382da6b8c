// Reading the rows of a name-list answer and writing them for a person or a script.
#include "tools/inspector/Rows.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "tools/inspector/ControlRules.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

// Turns the array behind a name-list answer into typed rows, works out where each name comes from,
// and writes the result as text lines or JSON. ReadRows classifies each array element by which of
// its name and id are present and by the id's value; the later steps rely on that kind instead of
// looking at ids again. RowGroups first splits the rows into a names part and a VISA part, then
// matches names against the lab entries the options keep. Its result runs parallel to the rows,
// and RowLines and RowsJson take both, joined by index.
constexpr uint32_t kOpenGlyph = 1123;
constexpr int32_t kSeparator = -1;
constexpr int32_t kBeforeSearching = 6;
constexpr int32_t kSearching = 7;
// The two closing rows: commands of the host's control, told apart only by their
// identifiers (what each does is the host's business, so they are shown by identifier).
constexpr int32_t kFirstClosingCommand = 3;
constexpr int32_t kLastClosingCommand = 2;

// The width of the source column: the longest source label and two blanks.
constexpr size_t kSourceColumn = 14;

// `text` padded to `width`, with at least two blanks after it.
std::string Padded(const std::string& text, size_t width) {
  // The min keeps the unsigned subtraction from wrapping when the text is wider than the column.
  // With width 24, a text of 10 gets 16 blanks and one of 30 gets 2, so a long text pushes only
  // its own line.
  return text + std::string(width + 2 - std::min(width, text.size()), ' ');
}

}  // namespace

std::vector<Row> ReadRows(const standin::ArrayView& array) {
  std::vector<Row> rows;
  for (const standin::VariantView& variant : array.rows) {
    Row row;
    row.name = variant.Text("n");
    if (const std::optional<uint32_t> id = variant.Number("id")) {
      // The id arrives unsigned, so a separator's -1 comes in as 4294967295 and the cast brings it
      // back to -1.
      row.id = static_cast<int32_t>(*id);
    }
    // A missing "g" compares unequal to the glyph, so such a row counts as not open.
    row.open = variant.Number("g") == kOpenGlyph;
    // A plain name has no id at all. Combinations that no branch accepts, such as a name with id 3
    // or a row with neither value, keep the default kind Unknown.
    if (row.name && !row.id) {
      row.kind = RowKind::Name;
    } else if (row.name && row.id == kSearching) {
      row.kind = RowKind::Searching;
    } else if (!row.name && (row.id == kSeparator || row.id == kBeforeSearching)) {
      row.kind = RowKind::Separator;
    } else if (!row.name && (row.id == kFirstClosingCommand || row.id == kLastClosingCommand)) {
      row.kind = RowKind::Command;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool IsGrowing(const std::vector<Row>& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const Row& row) { return row.kind == RowKind::Searching; });
}

// Compares position by position, so the same rows in another order differ. Passing both end
// iterators makes lists of unequal length differ too, without reading past the shorter one.
bool SameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Row& x, const Row& y) {
    return x.kind == y.kind && x.name == y.name && x.id == y.id && x.open == y.open;
  });
}

const char* GroupName(Group group) {
  // Indexed by the enum's value, so the order must follow Group in Rows.h: Session is 2 and gives
  // "session".
  static constexpr const char* kNames[] = {"logical", "modular", "session", "visa"};
  return kNames[static_cast<int>(group)];
}

const char* GroupLabel(Group group) {
  static constexpr const char* kLabels[] = {"logical", "device", "session only", "VISA"};
  return kLabels[static_cast<int>(group)];
}

namespace {

// The sources' VISA names, folded as SameName folds them, so that the part of each row
// is found in constant time: a lab of many thousand names is looked up once for every
// row of every answer.
class SourceIndex {
 public:
  explicit SourceIndex(const Lab& sources) {
    for (const std::string& name : sources.visaNames) visa_.insert(Folded(name));
  }
  bool IsVisaName(const std::string& name) const { return visa_.count(Folded(name)) != 0; }

 private:
  static std::string Folded(std::string name) {
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return name;
  }

  std::unordered_set<std::string> visa_;
};

std::vector<bool> VisaPartOf(const std::vector<Row>& rows, const SourceIndex& sources,
                             Shown shown) {
  // The name rows of each part: those before a rule, as long as there are any.
  std::vector<std::vector<size_t>> parts(1);
  // A separator opens a new part only when the current one has names, so leading or doubled
  // separators add none. For name, separator, name, separator, searching the parts are {0}, {2}
  // and an empty one, which is dropped below, leaving two.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind == RowKind::Name) parts.back().push_back(i);
    if (rows[i].kind == RowKind::Separator && !parts.back().empty()) parts.emplace_back();
  }
  if (parts.back().empty()) parts.pop_back();
  std::vector<bool> visa(rows.size(), false);
  // With no parts, or more than two, no row is marked as VISA.
  if (parts.size() == 2) {
    for (const size_t i : parts[1]) visa[i] = true;
  } else if (parts.size() == 1) {
    bool lone = shown == Shown::Visa;
    // With both kinds shown, a single name that is not a VISA name of the lab makes the whole part
    // the names part.
    if (shown == Shown::Both) {
      bool anyVisa = false, anyOther = false;
      for (const size_t i : parts[0]) {
        if (sources.IsVisaName(*rows[i].name)) {
          anyVisa = true;
        } else {
          anyOther = true;
        }
      }
      lone = anyVisa && !anyOther;
    }
    for (const size_t i : parts[0]) visa[i] = lone;
  }
  return visa;
}

}  // namespace

std::vector<bool> VisaPart(const std::vector<Row>& rows, const Lab& sources, Shown shown) {
  return VisaPartOf(rows, SourceIndex(sources), shown);
}

std::vector<std::optional<Group>> RowGroups(const std::vector<Row>& rows, const Lab& sources,
                                            const Options& options) {
  const SourceIndex index(sources);
  const std::vector<bool> visaPart = VisaPartOf(rows, index, options.shown);
  // The kept entries not yet matched to a row, by exact name.
  using Left = std::unordered_map<std::string, size_t>;
  // Counts rather than sets, because two entries may share a name and each accounts for one row
  // only.
  Left logical, devices, visa;
  for (const LabLogicalName& entry : sources.logicalNames) {
    if (KeepsLogical(options, entry)) ++logical[entry.name];
  }
  for (const LabDevice& device : sources.devices) {
    if (KeepsDevice(options, device)) ++devices[device.name];
  }
  if (KeepsVisa(options)) {
    for (const std::string& name : sources.visaNames) ++visa[name];
  }
  // Uses up one entry of that name and tells whether there was one left.
  const auto take = [](Left& left, const std::string& name) {
    const auto found = left.find(name);
    if (found == left.end() || found->second == 0) return false;
    --found->second;
    return true;
  };
  std::vector<std::optional<Group>> groups;
  groups.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::optional<Group> group;
    if (rows[i].kind == RowKind::Name) {
      const std::string& name = *rows[i].name;
      // The order of the takes decides between equal names: with one logical name and one device
      // both called "A", the first row "A" becomes Logical, the second Modular and a third
      // Session.
      if (visaPart[i]) {
        group = take(visa, name) ? Group::Visa : Group::Session;
      } else if (take(logical, name)) {
        group = Group::Logical;
      } else if (take(devices, name)) {
        group = Group::Modular;
      } else {
        group = Group::Session;
      }
    }
    // Rows that are no name get an empty group here, which keeps the result index for index with
    // the rows.
    groups.push_back(group);
  }
  return groups;
}

// Names of 10 and 30 bytes give 30, a longest name of 55 gives the cap of 40, and an empty list
// gives 24.
size_t MarkColumn(const std::vector<std::string>& names) {
  size_t width = 24;
  for (const std::string& name : names) width = std::max(width, name.size());
  return std::min(width, kNameColumnCap);
}

std::vector<std::string> RowLines(const std::vector<Row>& rows,
                                  const std::vector<std::optional<Group>>& groups, size_t width) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    switch (row.kind) {
      case RowKind::Name: {
        const std::string name = Visible(*row.name);
        const std::string source =
            i < groups.size() && groups[i] ? GroupLabel(*groups[i]) : std::string();
        // Two blanks of indent plus the padding's two put the source at `width` + 4. Padding the
        // source to kSourceColumn - 2 adds two more blanks, so the open mark starts 14 further on;
        // "session only", at 12 characters, just fits. Trailing blanks left by an empty source are
        // trimmed afterwards.
        std::string line = "  " + Padded(name, width) +
                           (row.open ? Padded(source, kSourceColumn - 2) + "(open session)"
                                     : source);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        break;
      }
      case RowKind::Separator:
        lines.push_back("  " + std::string(width, '-'));
        break;
      case RowKind::Searching:
        lines.push_back("  " + Padded(*row.name, width) + "(still reading a source)");
        break;
      case RowKind::Command:
        lines.push_back("  [the control's own command, id " + std::to_string(*row.id) + "]");
        break;
      case RowKind::Unknown:
        lines.push_back("  ?? row with name " + (row.name ? JsonString(*row.name) : "(none)") +
                        ", id " + (row.id ? std::to_string(*row.id) : "(none)"));
        break;
    }
  }
  return lines;
}

nlohmann::json RowsJson(const std::vector<Row>& rows,
                        const std::vector<std::optional<Group>>& groups) {
  // Indexed by the kind's value, so the order must follow RowKind in Rows.h.
  static constexpr const char* kKinds[] = {"name", "separator", "searching", "command", "unknown"};
  nlohmann::json json = nlohmann::json::array();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    nlohmann::json object = {{"kind", kKinds[static_cast<int>(row.kind)]}};
    // Members without a value are left out rather than written as null, so a reader has to test
    // for their presence.
    if (row.name) object["name"] = Utf8(*row.name);
    if (row.id) object["id"] = *row.id;
    if (i < groups.size() && groups[i]) object["group"] = GroupName(*groups[i]);
    if (row.kind == RowKind::Name || row.kind == RowKind::Searching) object["open"] = row.open;
    json.push_back(std::move(object));
  }
  return json;
}

}  // namespace inspector
