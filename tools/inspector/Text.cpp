// Output helpers of the inspector.
#include "tools/inspector/Text.h"

#include <algorithm>
#include <cstdio>

namespace inspector {

// Turns raw values into text for output: JSON string literals, statuses and padded tables. Table()
// passes each cell through Visible() before it measures the widths, so the padding counts the
// escapes as they are printed. The functions share no state, and widths are counted in bytes.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string Visible(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string StatusText(int32_t status) {
  // Small codes and -1 stay decimal; other negatives show their 32 bits in hexadecimal, so -2
  // becomes 0xFFFFFFFE.
  if (status >= -1 && status < 0x10000) return std::to_string(status);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(status));
  return text;
}

std::string Table(const std::vector<std::vector<std::string>>& given) {
  std::vector<std::vector<std::string>> rows = given;
  for (auto& row : rows) {
    for (std::string& cell : row) cell = Visible(cell);
  }
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], std::min(row[i].size(), kTableColumnCap));
    }
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line = " ";
    // A cell wider than its column pushes the rest of its own row only; the next cell
    // then starts two blanks after it.
    size_t owed = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      line += ' ' + row[i];
      if (i + 1 == row.size()) break;
      // A 43-byte cell in a 40-wide column leaves owed = 3. A 1-byte cell next to it in a 5-wide
      // column then counts as 4 and gets 2 blanks instead of 5, so the third column lines up
      // again.
      const size_t used = row[i].size() + owed;
      owed = used > widths[i] ? used - widths[i] : 0;
      line += std::string(used < widths[i] ? widths[i] - used + 1 : 1, ' ');
    }
    table += line + '\n';
  }
  return table;
}

}  // namespace inspector
