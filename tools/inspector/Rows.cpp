// Reading the rows of a name-list answer and writing them for a person or a script.
#include "tools/inspector/Rows.h"

#include <algorithm>

#include "tools/inspector/Text.h"

namespace inspector {
namespace {

constexpr uint32_t kOpenGlyph = 1123;
constexpr int32_t kSeparator = -1;
constexpr int32_t kBeforeSearching = 6;
constexpr int32_t kSearching = 7;
// The two closing rows: commands of the host's control, told apart only by their
// identifiers (what each does is the host's business, so they are shown by identifier).
constexpr int32_t kFirstClosingCommand = 3;
constexpr int32_t kLastClosingCommand = 2;

}  // namespace

std::vector<Row> ReadRows(const standin::ArrayView& array) {
  std::vector<Row> rows;
  for (const standin::VariantView& variant : array.rows) {
    Row row;
    row.name = variant.Text("n");
    if (const std::optional<uint32_t> id = variant.Number("id")) {
      row.id = static_cast<int32_t>(*id);
    }
    row.open = variant.Number("g") == kOpenGlyph;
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

std::vector<std::string> RowLines(const std::vector<Row>& rows) {
  size_t width = 24;
  for (const Row& row : rows) {
    if (row.kind == RowKind::Name) width = std::max(width, row.name->size());
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    switch (row.kind) {
      case RowKind::Name:
        lines.push_back("  " + (row.open
                                    ? *row.name + std::string(width + 2 - row.name->size(), ' ') +
                                          "(open session)"
                                    : *row.name));
        break;
      case RowKind::Separator:
        lines.push_back("  " + std::string(width, '-'));
        break;
      case RowKind::Searching:
        lines.push_back("  " + *row.name +
                        std::string(width + 2 - std::min(width, row.name->size()), ' ') +
                        "(still reading a source)");
        break;
      case RowKind::Command:
        lines.push_back("  [command " + std::to_string(*row.id) + "]");
        break;
      case RowKind::Unknown:
        lines.push_back("  ?? row with name " + (row.name ? JsonString(*row.name) : "(none)") +
                        ", id " + (row.id ? std::to_string(*row.id) : "(none)"));
        break;
    }
  }
  return lines;
}

std::string RowsJson(const std::vector<Row>& rows) {
  static constexpr const char* kKinds[] = {"name", "separator", "searching", "command", "unknown"};
  std::string json = "[";
  for (const Row& row : rows) {
    if (json.size() > 1) json += ",";
    json += "{\"kind\":\"" + std::string(kKinds[static_cast<int>(row.kind)]) + "\"";
    if (row.name) json += ",\"name\":" + JsonString(*row.name);
    if (row.id) json += ",\"id\":" + std::to_string(*row.id);
    if (row.kind == RowKind::Name || row.kind == RowKind::Searching) {
      json += std::string(",\"open\":") + (row.open ? "true" : "false");
    }
    json += "}";
  }
  return json + "]";
}

}  // namespace inspector
