#include "catalogue/ListIdentity.h"

namespace catalogue {

bool ListIdentity::Is(const void* list) const {
  if (list_ != list) return false;
  const bool empty = list == &EmptyNameEntries() || list == &EmptyResourceEntries();
  return empty || !alive_.expired();
}

}  // namespace catalogue
