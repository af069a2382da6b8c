#include "catalogue/NameIndex.h"

#include <cstdint>

namespace catalogue {

// FNV-1a over the folded bytes: names equal ignoring case hash alike, and instrument
// names that differ only in a digit or two still spread well.
size_t FoldedNameHash::operator()(std::string_view name) const noexcept {
  uint64_t hash = 14695981039346656037u;
  for (const char c : name) {
    hash ^= FoldCase(static_cast<unsigned char>(c));
    hash *= 1099511628211u;
  }
  return static_cast<size_t>(hash);
}

}  // namespace catalogue
