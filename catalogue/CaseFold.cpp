/*
 * Compares two names given as pointer and length, so neither needs a terminating null and an
 * embedded null counts as an ordinary byte.
 */
#include "catalogue/CaseFold.h"

namespace catalogue {

bool EqualIgnoringCase(const char* left, size_t leftLength, const char* right,
                       size_t rightLength) {
  if (leftLength != rightLength) return false;
  for (size_t k = 0; k < leftLength; ++k) {
    if (FoldCase(static_cast<unsigned char>(left[k])) !=
        FoldCase(static_cast<unsigned char>(right[k]))) {
      return false;
    }
  }
  return true;
}

}  // namespace catalogue
