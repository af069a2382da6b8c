// The rows of the control's name list, read from the array that GetIOControlNames
// answers with, and written as a person or a script reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/HostStandIn.h"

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

std::vector<Row> ReadRows(const standin::ArrayView& array);
bool IsGrowing(const std::vector<Row>& rows);  // the searching row is present

// One line a row, indented, for a person.
std::vector<std::string> RowLines(const std::vector<Row>& rows);
// The rows as a JSON array.
std::string RowsJson(const std::vector<Row>& rows);

}  // namespace inspector
