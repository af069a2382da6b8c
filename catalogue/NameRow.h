// One name row of the list that a request hands to the assembly: the name's bytes (they
// stay where they are, in a published list or among the remembered sessions, for as
// long as the request holds that; always followed by a NUL), whether it is marked open
// (CombineSessions.h sets it), and, for a catalogue entry, its position in the
// catalogue's natural order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct NameRow {
  const char* name;
  uint32_t size;
  uint32_t position;  // in the catalogue's natural order; 0 for a session
  uint8_t open;       // 1: the row carries the open-session glyph

  std::string_view Name() const { return {name, size}; }
  // A row for a text that outlives the row.
  static NameRow Of(const std::string& text, uint8_t open) {
    return NameRow{text.c_str(), static_cast<uint32_t>(text.size()), 0, open};
  }
};

using NameRows = std::vector<NameRow>;

}  // namespace catalogue
