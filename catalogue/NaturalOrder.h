// Natural order of names, as a person reads them: case does not count, a run of digits
// counts by its value (Dev2 before Dev10), of equal values more leading zeros first (the
// leading-zero rule, OrderOfLeadingZeros in NaturalOrder.cpp), and the separators CR,
// LF, '.' and '\' sort ahead of everything else.
//
// NaturalKeyOf gives where a name falls in that order in a few bytes, for sorting many
// names: two keys that differ order their names without reading them, and only names
// whose keys are equal need NaturalCompare.
#pragma once

#include "catalogue/NameEntry.h"

#include <cstddef>
#include <cstdint>

namespace catalogue {

// Negative when `a` orders before `b`, 0 when they are equal ignoring case, positive
// after. Only the sign means anything. Makes no allocation.
int32_t NaturalCompare(const char* a, const char* b);

// The sort predicate on entries, reading only the name.
bool NaturalNameLess(const NameEntry& left, const NameEntry& right);
bool NaturalNameLess(const ResourceEntry& left, const ResourceEntry& right);

// The beginning of a name's natural-order encoding, `high` its first eight bytes and
// `low` the next eight, each as a big-endian number. Whenever `a` orders before `b`,
// NaturalKeyOf(a) is at most NaturalKeyOf(b) (high first, then low), and names equal
// ignoring case have equal keys; so a smaller key settles the order, and equal keys
// leave it to NaturalCompare. Any beginning of the key (high alone, or high with the
// top bytes of low) has the same property. `name` holds no NUL byte.
struct NaturalKey {
  uint64_t high = 0;
  uint64_t low = 0;
};
NaturalKey NaturalKeyOf(const char* name, size_t size);

}  // namespace catalogue
