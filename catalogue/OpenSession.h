// One open session as the open-session merge sorted it (OpenSessionMerge.h). Its texts
// are views into the texts of the sorted sessions that hold it. A classed session carries
// the class and prefix of the entry its base name found; the others carry none.
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/PublishedList.h"

#include <cstdint>
#include <string_view>

namespace catalogue {

struct OpenSession {
  std::string_view name;
  std::string_view baseName;
  std::string_view driverClass;
  std::string_view driverPrefix;
  uint8_t open = 1;
  // Where the session's name stands in the lists the sessions were sorted on (logical,
  // modular, VISA, as SortedSessions::sources) whose rows it marks: the logical and
  // modular lists for a classed or other session, the VISA list for a resource session.
  // A request marks those rows with no look-up. A group whose sortedEnd is 0: no entry.
  NameGroup at[3] = {};
};

inline bool MatchesTypeClass(const OpenSession& session, const char* filter) {
  return MatchesTypeClass(session.driverClass, session.driverPrefix, filter);
}

}  // namespace catalogue
