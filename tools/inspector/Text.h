// Small output helpers: JSON strings, statuses, aligned tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inspector {

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// `text` with its control bytes (a tab, a line end, ...) shown as \xHH, so that a name
// that holds one stays on its own line and in its column.
std::string Visible(std::string_view text);

// A back-end or plug-in status as a person reads it: "0", "-1", "0xBFFA4005".
std::string StatusText(int32_t status);

// The widest a column of Table() grows: a longer cell overflows its own row, so that
// one odd name does not push every row of the table off the screen.
inline constexpr size_t kTableColumnCap = 40;

// Rows of cells in columns padded to the widest cell (at most kTableColumnCap), each
// line indented by two blanks and ended by a newline; the first row is the heading.
// Cells are shown Visible().
std::string Table(const std::vector<std::vector<std::string>>& rows);

}  // namespace inspector
