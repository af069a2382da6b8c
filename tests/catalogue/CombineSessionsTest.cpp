// The request's combining and ordering of rows against the straightforward reference:
// the logical list followed by the modular list, each session searched through the
// growing list (every entry named like it marked open, a session that finds none
// appended), then the whole list sorted in natural order.
#include "catalogue/CombineSessions.h"

#include "catalogue/NaturalOrder.h"
#include "tests/catalogue/RandomNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;
using catalogue::NameRows;
using catalogue::PublishedList;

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

// Rows as text, each run of names equal ignoring case sorted within itself: the order
// leaves such names free, so they are compared as groups.
std::string Grouped(std::vector<std::pair<std::string, int>> rows) {
  std::string text;
  for (size_t begin = 0; begin < rows.size();) {
    size_t end = begin + 1;
    while (end < rows.size() && catalogue::EqualIgnoringCase(rows[end].first, rows[begin].first)) {
      ++end;
    }
    std::sort(rows.begin() + begin, rows.begin() + end);
    for (size_t k = begin; k < end; ++k) {
      text += "'" + rows[k].first + "'" + (rows[k].second ? "*" : "") + (k + 1 < end ? " " : "\n");
    }
    begin = end;
  }
  return text;
}

std::vector<std::pair<std::string, int>> Described(const NameEntryList& list) {
  std::vector<std::pair<std::string, int>> rows;
  for (const NameEntry& entry : list) rows.emplace_back(entry.name, entry.open);
  return rows;
}

std::vector<std::pair<std::string, int>> Described(const NameRows& list) {
  std::vector<std::pair<std::string, int>> rows;
  for (const auto& row : list) rows.emplace_back(std::string(row.Name()), row.open);
  return rows;
}

// The entries of the list that a filter keeps (those whose class is "kept"), as the
// request's filter hands them on: in natural order, with their places in it.
NameRows KeptRows(const PublishedList<NameEntry>& list) {
  NameRows rows;
  for (uint32_t k = 0; k < list.Sorted().size(); ++k) {
    const NameEntry& entry = *list.Sorted()[k];
    if (entry.driverClass == "kept") {
      rows.push_back({entry.name.c_str(), static_cast<uint32_t>(entry.name.size()), k, entry.open});
    }
  }
  return rows;
}

NameEntryList Kept(const NameEntryList& list) {
  NameEntryList kept;
  for (const NameEntry& entry : list) {
    if (entry.driverClass == "kept") kept.push_back(entry);
  }
  return kept;
}

// Lists and sessions with many names equal ignoring case, among the entries, among the
// sessions and between the two; sessions that are not open yet show whether a later
// session marks a kept one.
TEST(CombineSessions, GivesWhatSearchingTheGrowingListAndSortingGives) {
  catalogue::test::RandomNames random(4242);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string> pool = random.Pool(14, 4);
    NameEntryList logical;
    NameEntryList modular;
    for (const std::string& name : pool) {
      // One in four is filtered out, so that the rows of a source leave gaps.
      (random.Below(3) == 0 ? modular : logical)
          .emplace_back(name, 0, random.Below(4) == 0 ? "dropped" : "kept", "");
    }
    NameEntryList sessions;
    for (size_t k = random.Below(12); k > 0; --k) {
      const bool nearPool = !pool.empty() && random.Below(3) != 0;
      sessions.emplace_back(nearPool ? random.Near(pool[random.Below(pool.size())], 4)
                                     : random.Name(4),
                            static_cast<uint8_t>(random.Below(2)), "session", "");
    }

    NameEntryList expected = Kept(logical);
    const NameEntryList keptModular = Kept(modular);
    expected.insert(expected.end(), keptModular.begin(), keptModular.end());
    CombineBySearch(&expected, sessions);
    std::sort(expected.begin(), expected.end(),
              [](const NameEntry& a, const NameEntry& b) { return catalogue::NaturalNameLess(a, b); });

    const PublishedList<NameEntry> logicalList(logical);
    const PublishedList<NameEntry> modularList(modular);
    NameRows logicalRows = KeptRows(logicalList);
    NameRows modularRows = KeptRows(modularList);
    std::vector<const NameEntry*> sessionPointers;
    for (const NameEntry& session : sessions) sessionPointers.push_back(&session);
    const NameRows combined = catalogue::CombineSessions(
        {&logicalRows, &logicalList}, {&modularRows, &modularList}, sessionPointers);

    EXPECT_EQ(Grouped(Described(combined)), Grouped(Described(expected)))
        << "round " << round << ", logical " << logical.size() << ", modular "
        << modular.size() << ", sessions " << sessions.size();
  }
}

}  // namespace
