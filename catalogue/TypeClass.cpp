#include "catalogue/TypeClass.h"

#include "catalogue/CaseFold.h"

namespace catalogue {
namespace {

bool Equal(std::string_view left, std::string_view right) {
  return EqualIgnoringCase(left.data(), left.size(), right.data(), right.size());
}

}  // namespace

bool TypeClassNarrows(std::string_view typeClass) {
  // "Ivi" is the class of every driver: it stands for all of them.
  return !typeClass.empty() && !Equal(typeClass, "Ivi");
}

TypeClassMatch MatchTypeClass(std::string_view typeClass, std::string_view driverClass,
                              std::string_view driverPrefix) {
  if (!TypeClassNarrows(typeClass)) return TypeClassMatch::EveryClass;
  if (Equal(driverClass, typeClass)) return TypeClassMatch::ByClass;
  if (Equal(driverPrefix, typeClass)) return TypeClassMatch::ByPrefix;
  return TypeClassMatch::Neither;
}

}  // namespace catalogue
