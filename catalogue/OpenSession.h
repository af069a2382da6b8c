// One open session as sorting made it (SortedSessions.h). Its texts are views into the
// texts of the sorted sessions that hold it. A classed session carries the class and
// prefix of the entry its base name found; the others carry none.
#pragma once

#include "catalogue/PublishedList.h"
#include "catalogue/SessionTerms.h"

#include <string_view>

namespace catalogue {

struct OpenSession {
  std::string_view name;
  std::string_view baseName;
  std::string_view driverClass;
  std::string_view driverPrefix;
  // The group of the session's name in each list whose rows it marks, as sorting found
  // it in the snapshot's lists: the logical and modular lists for a classed or other
  // session, the VISA list for a resource session. A request marks those rows with no
  // look-up; a group that is not Known stands for no entry.
  PerSource<NameGroup> groups;
};

}  // namespace catalogue
