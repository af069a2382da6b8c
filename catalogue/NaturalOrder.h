// Natural order of names, as a person reads them: case does not count, a run of digits
// counts by its value (Dev2 before Dev10), fewer leading zeros after more, and the
// separators CR, LF, '.' and '\' sort ahead of everything else.
#pragma once

#include "catalogue/NameEntry.h"

#include <cstdint>

namespace catalogue {

// Negative when `a` orders before `b`, 0 when they are equal ignoring case, positive
// after. Only the sign means anything. Makes no allocation.
int32_t NaturalCompare(const char* a, const char* b);

// The sort predicate on entries, reading only the name.
bool NaturalNameLess(const NameEntry& left, const NameEntry& right);
bool NaturalNameLess(const ResourceEntry& left, const ResourceEntry& right);

}  // namespace catalogue
