// The rows of the control's name list, read from the array that GetIOControlNames
// answers with, and written as a person or a script reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/host/HostStandIn.h"
#include "tools/inspector/Lab.h"
#include "tools/inspector/Options.h"

namespace inspector {

enum class RowKind {
  Name,       // a logical name, modular instrument, VISA name or open session
  Separator,  // id -1, or 6 just before the searching row
  Searching,  // "<Searching for more>", id 7: a background refresh is still running
  Command,    // the two closing rows, ids 3 and 2
  Unknown,    // anything else: shown raw, as the plug-in is then at fault
};

struct Row {
  RowKind kind = RowKind::Unknown;
  std::optional<std::string> name;
  std::optional<int32_t> id;
  bool open = false;  // carries the open-session glyph
};

// Where a name row comes from: a logical name of the store, a modular instrument, a
// VISA name, or an open session alone (on a name that no source shown holds).
enum class Group { Logical, Modular, Session, Visa };
const char* GroupName(Group group);  // "logical", "modular", "session", "visa"
// The same for a person, as the list's source column shows it: "logical", "device",
// "VISA", "session only".
const char* GroupLabel(Group group);

std::vector<Row> ReadRows(const standin::ArrayView& array);
bool IsGrowing(const std::vector<Row>& rows);  // the searching row is present
bool SameRows(const std::vector<Row>& a, const std::vector<Row>& b);

// Whether each name row is in the VISA part of the list (the VISA names and the
// sessions on them) rather than in the names part. Each part that has names is closed
// by a rule, so with two parts the second is the VISA part. A lone part is told by the
// display filter `shown`, else by its names: it is the VISA part when one of them is a
// VISA name of `sources` and none is a logical name or a device (a session on a name
// that no source holds is always among the names).
std::vector<bool> VisaPart(const std::vector<Row>& rows, const Lab& sources, Shown shown);

// The source of each row (none for rows that are no name). The plug-in shows each
// entry of a source that the control's filters keep (`options`: ControlRules.h) as a
// row of that entry's own name, once per entry, so rows are matched to the kept entries
// by exact name, each entry standing for one row: in the names part a logical name,
// else a modular instrument; in the VISA part a VISA name. A row that no kept entry is
// left for is an open session alone (one on a name that no source shown holds, or
// whose source is still being read).
std::vector<std::optional<Group>> RowGroups(const std::vector<Row>& rows, const Lab& sources,
                                            const Options& options);

// The widest the name column grows: a longer name pushes the source and mark of its own
// row only, so that one odd name does not push every row off the screen.
inline constexpr size_t kNameColumnCap = 40;

// The width of the name column: at least 24, wide enough for every name given, at most
// kNameColumnCap.
size_t MarkColumn(const std::vector<std::string>& names);

// One line a row, indented, for a person: the name, its source from `groups` (blank
// where none is known) and its open mark, in columns that start at `width` + 4 and 14
// further on.
std::vector<std::string> RowLines(const std::vector<Row>& rows,
                                  const std::vector<std::optional<Group>>& groups, size_t width);
// The rows as a JSON array; name rows carry their group.
nlohmann::json RowsJson(const std::vector<Row>& rows,
                        const std::vector<std::optional<Group>>& groups);

}  // namespace inspector
