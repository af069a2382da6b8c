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

// Where a name row comes from.
enum class Group { Logical, Modular, Session, Visa };
const char* GroupName(Group group);  // "logical", "modular", "session", "visa"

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

// The group of each row (none for rows that are no name): in the names part a logical
// name of `sources`, else a device of it, else a session; in the VISA part a VISA name
// of `sources`, else a session. Names are matched ignoring case, as the plug-in does.
std::vector<std::optional<Group>> RowGroups(const std::vector<Row>& rows, const Lab& sources,
                                            Shown shown);

// The column at which marks start: at least 24, and wide enough for every name given.
size_t MarkColumn(const std::vector<std::string>& names);

// One line a row, indented, for a person; marks start at column `width` + 4.
std::vector<std::string> RowLines(const std::vector<Row>& rows, size_t width);
// The rows as a JSON array; name rows carry their group.
nlohmann::json RowsJson(const std::vector<Row>& rows,
                        const std::vector<std::optional<Group>>& groups);

}  // namespace inspector
