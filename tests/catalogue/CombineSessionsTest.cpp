// The request's combining and ordering of rows against the straightforward reference:
// the logical list followed by the modular list, each session searched through the
// growing list (every entry named like it marked open, a session that finds none
// appended), then the whole list sorted in natural order.
#include "catalogue/CombineSessions.h"

#include "catalogue/NaturalOrder.h"
#include "tests/catalogue/RandomNames.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;
using catalogue::NameRows;
using catalogue::PublishedList;

// A row of the reference: a name and whether it is marked open.
struct Row {
  std::string name;
  int open = 0;
};

void CombineBySearch(std::vector<Row>* list, const std::vector<std::string>& sessions) {
  for (const std::string& session : sessions) {
    bool found = false;
    for (auto at = catalogue_test::FindByName(list->begin(), list->end(), session);
         at != list->end(); at = catalogue_test::FindByName(at + 1, list->end(), session)) {
      at->open = 1;
      found = true;
    }
    if (!found) list->push_back({session, 1});
  }
}

// Rows as text, each run of names equal ignoring case sorted within itself: the order
// leaves such names free, so they are compared as groups.
std::string Grouped(std::vector<std::pair<std::string, int>> rows) {
  std::string text;
  for (size_t begin = 0; begin < rows.size();) {
    size_t end = begin + 1;
    while (end < rows.size() &&
           catalogue_test::EqualIgnoringCase(rows[end].first, rows[begin].first)) {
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

std::vector<std::pair<std::string, int>> Described(const std::vector<Row>& list) {
  std::vector<std::pair<std::string, int>> rows;
  for (const Row& row : list) rows.emplace_back(row.name, row.open);
  return rows;
}

std::vector<std::pair<std::string, int>> Described(
    const catalogue::CombinedRows<NameEntry>& list) {
  std::vector<std::pair<std::string, int>> rows;
  list.ForEach([&](const catalogue::NameRow& row) {
    rows.emplace_back(std::string(row.Name()), row.open);
  });
  return rows;
}

// The group of a name in a list, as sorting finds it when it sorts sessions on it.
catalogue::NameGroup GroupIn(const PublishedList<NameEntry>& list, std::string_view name) {
  return list.GroupOrNone(name, PublishedList<NameEntry>::HashOf(name));
}

// The entries of the list that a filter keeps (those whose class is "kept"), as the
// request's filter hands them on: in natural order, with their positions in it.
NameRows KeptRows(const PublishedList<NameEntry>& list) {
  NameRows rows;
  for (uint32_t k = 0; k < list.Sorted().size(); ++k) {
    const NameEntry& entry = *list.Sorted()[k];
    if (entry.driverClass == "kept") {
      rows.push_back({entry.name.c_str(), static_cast<uint32_t>(entry.name.size()), k, 0});
    }
  }
  return rows;
}

std::vector<Row> Kept(const NameEntryList& list, bool whole) {
  std::vector<Row> kept;
  for (const NameEntry& entry : list) {
    if (whole || entry.driverClass == "kept") kept.push_back({entry.name, 0});
  }
  return kept;
}

// A source's rows as the request makes them: filtered, or the list standing whole.
struct RowsOf {
  RowsOf(const PublishedList<NameEntry>& list, bool whole) {
    marks.assign(list.Sorted().size(), 0);
    if (!whole) {
      rows = KeptRows(list);
      for (const catalogue::NameRow& row : rows) marks[row.position] = catalogue::kPassed;
    }
    source = {&list, &rows, &marks, whole};
  }
  NameRows rows;
  std::vector<uint8_t> marks;
  catalogue::SourceRows<NameEntry> source;
};

// Lists and sessions with many names equal ignoring case, among the entries, among the
// sessions and between the two.
TEST(CombineSessions, GivesWhatSearchingTheGrowingListAndSortingGives) {
  catalogue::test::RandomNames random(4242);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string> pool = random.Pool(14, 4);
    NameEntryList logical;
    NameEntryList modular;
    for (const std::string& name : pool) {
      // One in four is filtered out, so that the rows of a source leave gaps.
      (random.Below(3) == 0 ? modular : logical)
          .emplace_back(name, random.Below(4) == 0 ? "dropped" : "kept", "");
    }
    std::vector<std::string> sessions;
    for (size_t k = random.Below(12); k > 0; --k) {
      const bool nearPool = !pool.empty() && random.Below(3) != 0;
      sessions.push_back(nearPool ? random.Near(pool[random.Below(pool.size())], 4)
                                  : random.Name(4));
      // Drawn as before, so that the rounds meet the same names.
      random.Below(2);
    }

    const auto logicalList = std::make_shared<const PublishedList<NameEntry>>(logical);
    const auto modularList = std::make_shared<const PublishedList<NameEntry>>(modular);
    // Each session's groups found, as sorting finds them in the lists it sorts the
    // sessions on; the combining either trusts them or looks the names up.
    using catalogue::Source;
    std::vector<catalogue::OpenSession> openSessions;
    for (const std::string& session : sessions) {
      catalogue::OpenSession open;
      open.name = session;
      open.groups[Source::Logical] = GroupIn(*logicalList, session);
      open.groups[Source::Modular] = GroupIn(*modularList, session);
      openSessions.push_back(open);
    }
    auto sortedOn = std::make_shared<catalogue::SortedSessions>();
    sortedOn->sortedOn[Source::Logical] = catalogue::ListIdentity(logicalList);
    sortedOn->sortedOn[Source::Modular] = catalogue::ListIdentity(modularList);
    // Each source either filtered ("dropped" entries left out) or passed whole, when the
    // list itself stands for its rows.
    for (const int variant : {0, 1, 2, 3, 4, 5, 6, 7}) {
      const bool groupsFound = variant & 1;
      const bool logicalWhole = variant & 2;
      const bool modularWhole = variant & 4;
      std::vector<Row> expected = Kept(logical, logicalWhole);
      const std::vector<Row> keptModular = Kept(modular, modularWhole);
      expected.insert(expected.end(), keptModular.begin(), keptModular.end());
      CombineBySearch(&expected, sessions);
      std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        return catalogue::NaturalCompare(a.name.c_str(), b.name.c_str()) < 0;
      });

      catalogue::ShownSessions shown;
      if (groupsFound) shown.sorted = sortedOn;
      for (const catalogue::OpenSession& open : openSessions) shown.classed.push_back(&open);
      RowsOf logicalRows(*logicalList, logicalWhole);
      RowsOf modularRows(*modularList, modularWhole);
      const auto combined =
          catalogue::CombineSessions(logicalRows.source, modularRows.source, shown);

      EXPECT_EQ(Grouped(Described(combined)), Grouped(Described(expected)))
          << "round " << round << ", groups found " << groupsFound << ", logical "
          << logical.size() << (logicalWhole ? " whole" : "") << ", modular "
          << modular.size() << (modularWhole ? " whole" : "") << ", sessions "
          << sessions.size();
    }
  }
}

}  // namespace
