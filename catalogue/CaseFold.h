// The one case folding of names: 'A' to 'Z' become 'a' to 'z', every other byte (also
// 128 to 255) stays as it is, whatever the locale. Every comparison of names that
// ignores case (the groups of a published list, the sessions' look-ups, the type class,
// the natural order) folds this way.
#pragma once

#include <cstddef>

namespace catalogue {

constexpr unsigned char FoldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Equal length and equal bytes once folded.
bool EqualIgnoringCase(const char* left, size_t leftLength, const char* right,
                       size_t rightLength);

}  // namespace catalogue
