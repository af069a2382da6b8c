// One name row of the list that a request hands to the assembly: the entry's name (the
// entry stays where it is, in its catalogue or among the remembered sessions, for as
// long as the request holds that), its open flag, and, for a catalogue entry, its place
// in the catalogue's natural order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace catalogue {

struct NameRow {
  const std::string* name;
  uint32_t position;  // in the catalogue's natural order; 0 for a session
  uint8_t open;
};

using NameRows = std::vector<NameRow>;

}  // namespace catalogue
