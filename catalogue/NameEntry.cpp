/*
 * Compares texts in place under FoldCase, and settles null or empty filters before the inline
 * overload compares.
 */
#include "catalogue/NameEntry.h"

#include <cstring>

namespace catalogue {

bool EqualIgnoringCase(const char* left, size_t leftLength, const char* right,
                       size_t rightLength) {
  // Also keeps right[k] within bounds below.
  if (leftLength != rightLength) return false;
  for (size_t k = 0; k < leftLength; ++k) {
    if (FoldCase(static_cast<unsigned char>(left[k])) !=
        FoldCase(static_cast<unsigned char>(right[k]))) {
      return false;
    }
  }
  return true;
}

bool MatchesTypeClass(std::string_view driverClass, std::string_view driverPrefix,
                      const char* filter) {
  // Compared as text, an empty filter would match only an empty class or prefix.
  if (filter == nullptr || *filter == '\0') return true;
  return MatchesTypeClass(driverClass, driverPrefix, std::string_view(filter));
}

}  // namespace catalogue
