#include "catalogue/NameEntry.h"

#include <algorithm>
#include <cstring>

namespace catalogue {

namespace {

// One linear search for both entry kinds and both constnesses: list order matters, as
// the session combining step resumes from the position after a hit.
template <typename Iterator>
Iterator FindFirstNamed(Iterator first, Iterator last, const std::string& name) {
  return std::find_if(first, last,
                      [&name](const auto& entry) { return EqualIgnoringCase(entry.name, name); });
}

}  // namespace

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

bool EqualIgnoringCase(const std::string& left, const std::string& right) {
  return EqualIgnoringCase(left.data(), left.size(), right.data(), right.size());
}

bool MatchesTypeClass(std::string_view driverClass, std::string_view driverPrefix,
                      const char* filter) {
  if (filter == nullptr || *filter == '\0') return true;
  const size_t length = std::strlen(filter);
  return EqualIgnoringCase(driverClass.data(), driverClass.size(), filter, length) ||
         EqualIgnoringCase(driverPrefix.data(), driverPrefix.size(), filter, length);
}

NameEntryList::iterator FindByName(NameEntryList::iterator first,
                                   NameEntryList::iterator last, const std::string& name) {
  return FindFirstNamed(first, last, name);
}

NameEntryList::const_iterator FindByName(NameEntryList::const_iterator first,
                                         NameEntryList::const_iterator last,
                                         const std::string& name) {
  return FindFirstNamed(first, last, name);
}

ResourceEntryList::iterator FindByName(ResourceEntryList::iterator first,
                                       ResourceEntryList::iterator last,
                                       const std::string& name) {
  return FindFirstNamed(first, last, name);
}

ResourceEntryList::const_iterator FindByName(ResourceEntryList::const_iterator first,
                                             ResourceEntryList::const_iterator last,
                                             const std::string& name) {
  return FindFirstNamed(first, last, name);
}

}  // namespace catalogue
