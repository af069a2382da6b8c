// The control's type class: which entries with a driver class and prefix it keeps.
//
// The rule: no type class, an empty one, or "Ivi" in any case keeps every entry; any
// other keeps an entry whose driver class or whose driver prefix equals it ignoring
// case (whole texts only, folded as CaseFold.h folds). Entries without a class (VISA
// names) are never narrowed; a modular instrument carries its prefix in both fields.
//
// The answer depends on the type class and the entry's class and prefix alone, never on
// its name or its position in a list: the filter matches each class-and-prefix pair of a
// published list once and gives every entry of that pair the same answer (Filters.cpp),
// and the inspector's `explain` gives its reasons from the same answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace catalogue {

enum class TypeClassMatch : uint8_t {
  EveryClass,  // the type class narrows nothing
  ByClass,     // the driver class equals the type class
  ByPrefix,    // the driver prefix equals it (and the class does not)
  Neither,     // the entry is left out
};

// Whether the type class narrows at all; the host's absent type class reads as empty.
bool TypeClassNarrows(std::string_view typeClass);

TypeClassMatch MatchTypeClass(std::string_view typeClass, std::string_view driverClass,
                              std::string_view driverPrefix);

inline bool TypeClassKeeps(std::string_view typeClass, std::string_view driverClass,
                           std::string_view driverPrefix) {
  return MatchTypeClass(typeClass, driverClass, driverPrefix) != TypeClassMatch::Neither;
}

}  // namespace catalogue
