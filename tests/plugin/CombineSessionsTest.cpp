#include "plugin/CombineSessions.h"

#include "tests/catalogue/RandomNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;

// The combining step as a search through the growing list: for each session, every
// entry named like it is marked open, searching on from the entry after each match; a
// session that finds none is appended.
void CombineBySearch(NameEntryList* list, const NameEntryList& sessions) {
  for (const NameEntry& session : sessions) {
    bool found = false;
    for (auto at = catalogue::FindByName(list->begin(), list->end(), session.name);
         at != list->end(); at = catalogue::FindByName(at + 1, list->end(), session.name)) {
      at->open = 1;
      found = true;
    }
    if (!found) list->push_back(session);
  }
}

std::string Show(const NameEntryList& list) {
  std::string text;
  for (const NameEntry& entry : list) {
    text += "'" + entry.name + "'" + (entry.open ? "*" : "") + " " + entry.driverClass + "\n";
  }
  return text;
}

// Lists and sessions with many names equal ignoring case, among the entries, among the
// sessions and between the two; sessions that are not open yet show whether a later
// session marks an appended one.
TEST(CombineSessions, GivesWhatASearchThroughTheGrowingListGives) {
  catalogue::test::RandomNames random(4242);
  for (int round = 0; round < 200; ++round) {
    NameEntryList names;
    std::vector<std::string> pool;
    for (size_t k = random.Below(12); k > 0; --k) {
      pool.push_back(pool.empty() || random.Below(2) == 0
                         ? random.Name(4)
                         : random.Near(pool[random.Below(pool.size())], 4));
    }
    for (const std::string& name : pool) names.emplace_back(name, 0, "entry", "");
    NameEntryList sessions;
    for (size_t k = random.Below(12); k > 0; --k) {
      const bool nearPool = !pool.empty() && random.Below(3) != 0;
      sessions.emplace_back(nearPool ? random.Near(pool[random.Below(pool.size())], 4)
                                     : random.Name(4),
                            static_cast<uint8_t>(random.Below(2)), "session", "");
    }

    NameEntryList expected = names;
    CombineBySearch(&expected, sessions);
    NameEntryList combined = names;
    plugin::CombineSessions(&combined, sessions);
    EXPECT_EQ(Show(combined), Show(expected))
        << "round " << round << ", entries:\n" << Show(names) << "sessions:\n" << Show(sessions);
  }
}

}  // namespace
