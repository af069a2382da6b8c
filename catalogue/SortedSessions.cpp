#include "catalogue/SortedSessions.h"

namespace catalogue {

bool SortedSessions::SortedOn(Source source, const void* list) const {
  return sortedOn[source].Is(list);
}

}  // namespace catalogue
