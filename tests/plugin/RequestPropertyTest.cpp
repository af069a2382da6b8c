// Whole mode-2 requests on random catalogues, control attributes and open sessions,
// against the request worked out the straightforward way in the test: filter each list,
// sort each session by the first source that holds its base name, filter the sessions,
// combine them by searching the growing list, sort the whole lists. Names equal ignoring
// case may stand in either order, so they are compared as groups; two named cases pin
// what the groups leave open.
//
// Each run draws its own seed, named in every failure; IVINAMES_PROPERTY_SEED=N replays
// the run of seed N.
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/NaturalOrder.h"
#include "tests/backend/BackendTestSupport.h"
#include "tests/catalogue/RandomNames.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;
using catalogue::ResourceEntry;
using catalogue::ResourceEntryList;

struct Row {
  std::string name;
  bool open;
};

bool Equal(const std::string& a, const std::string& b) {
  return catalogue_test::EqualIgnoringCase(a, b);
}

bool PassesClass(const NameEntry& entry, const std::optional<std::string>& typeClass) {
  if (!typeClass || typeClass->empty() || Equal(*typeClass, "Ivi")) return true;
  return Equal(entry.driverClass, *typeClass) || Equal(entry.driverPrefix, *typeClass);
}

template <typename Entry>
const Entry* FirstNamed(const std::vector<Entry>& list, const std::string& name) {
  for (const Entry& entry : list) {
    if (Equal(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Marks every row named like the session open, or appends the session.
void CombineBySearch(std::vector<Row>* rows, const std::vector<Row>& sessions) {
  for (const Row& session : sessions) {
    bool found = false;
    for (Row& row : *rows) {
      if (Equal(row.name, session.name)) row.open = found = true;
    }
    if (!found) rows->push_back(session);
  }
}

std::string Grouped(std::vector<Row> rows) {
  std::string text;
  for (size_t begin = 0; begin < rows.size();) {
    size_t end = begin + 1;
    while (end < rows.size() && Equal(rows[end].name, rows[begin].name)) ++end;
    std::sort(rows.begin() + begin, rows.begin() + end, [](const Row& a, const Row& b) {
      return a.name != b.name ? a.name < b.name : a.open < b.open;
    });
    for (size_t k = begin; k < end; ++k) {
      text += "'" + rows[k].name + "'" + (rows[k].open ? "*" : "") + (k + 1 < end ? " " : "\n");
    }
    begin = end;
  }
  return text;
}

void SortNaturally(std::vector<Row>* rows) {
  std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
    return catalogue::NaturalCompare(a.name.c_str(), b.name.c_str()) < 0;
  });
}

struct Expected {
  std::vector<Row> names;
  std::vector<Row> visa;
};

Expected Reference(const NameEntryList& logical, const NameEntryList& modular,
                   const ResourceEntryList& visa, const std::vector<standin::Session>& sessions,
                   uint32_t displayFilter, const std::optional<std::string>& typeClass) {
  const bool names = (displayFilter & 0x1000) != 0;
  const bool resources = (displayFilter & 0x2000) != 0;
  Expected expected;
  std::vector<Row> classedSessions, resourceSessions, otherSessions;
  for (const standin::Session& session : sessions) {
    const std::string& base = *session.baseName;
    const NameEntry* entry = FirstNamed(logical, base);
    if (entry == nullptr) entry = FirstNamed(modular, base);
    if (entry != nullptr) {
      if (names && PassesClass(NameEntry(*session.name, entry->driverClass, entry->driverPrefix), typeClass)) {
        classedSessions.push_back({*session.name, true});
      }
    } else if (FirstNamed(visa, base) != nullptr) {
      if (resources) resourceSessions.push_back({*session.name, true});
    } else {
      otherSessions.push_back({*session.name, true});
    }
  }
  classedSessions.insert(classedSessions.end(), otherSessions.begin(), otherSessions.end());
  if (names) {
    for (const NameEntryList* list : {&logical, &modular}) {
      for (const NameEntry& entry : *list) {
        if (PassesClass(entry, typeClass)) expected.names.push_back({entry.name, false});
      }
    }
  }
  if (resources) {
    for (const ResourceEntry& entry : visa) expected.visa.push_back({entry.name, false});
  }
  CombineBySearch(&expected.names, classedSessions);
  CombineBySearch(&expected.visa, resourceSessions);
  SortNaturally(&expected.names);
  SortNaturally(&expected.visa);
  return expected;
}

// The rows of an answer: names up to the first separator, then the VISA names up to the
// next, as the assembly lays them out.
Expected Answered(const harness::Answer& answer, bool withNames, bool withVisa) {
  Expected got;
  std::vector<Row>* group = withNames ? &got.names : &got.visa;
  for (const std::string& text : answer.rows) {
    if (text.find('#') != std::string::npos) {
      if (group == &got.names && withVisa) {
        group = &got.visa;
        continue;
      }
      break;
    }
    const bool open = text.ends_with(" [open]");
    group->push_back({open ? text.substr(0, text.size() - 7) : text, open});
  }
  return got;
}

// The three catalogue lists of one lab.
struct Lists {
  NameEntryList logical;
  NameEntryList modular;
  ResourceEntryList visa;
};

// One mode-2 request, as it answers and as the straightforward request would; `where`
// names the case in a failure.
harness::Answer ExpectStraightforward(const Lists& lists,
                                      const std::vector<standin::Session>& sessions,
                                      uint32_t displayFilter,
                                      const std::optional<std::string>& typeClass,
                                      const std::string& where) {
  const harness::Answer answer =
      harness::Ask(2, standin::MakeControlAttributes(displayFilter, typeClass));
  EXPECT_EQ(answer.status, 0u) << where;
  if (answer.status != 0) return answer;
  const Expected expected = Reference(lists.logical, lists.modular, lists.visa, sessions,
                                      displayFilter, typeClass);
  const Expected got = Answered(answer, !expected.names.empty(), !expected.visa.empty());
  EXPECT_EQ(Grouped(got.names), Grouped(expected.names)) << where;
  EXPECT_EQ(Grouped(got.visa), Grouped(expected.visa)) << where;
  return answer;
}

// The names part of an answer begins with `names`.
void ExpectNamesBegin(const harness::Answer& answer, const std::vector<std::string>& names,
                      const std::string& where) {
  ASSERT_GE(answer.rows.size(), names.size()) << where;
  EXPECT_EQ(std::vector<std::string>(answer.rows.begin(), answer.rows.begin() + names.size()),
            names)
      << where;
}

void Publish(const Lists& lists) {
  catalogue::LogicalNameCatalogue().Replace(lists.logical);
  catalogue::ModularInstrumentCatalogue().Replace(lists.modular);
  catalogue::VisaResourceCatalogue().Replace(lists.visa);
}

// The seed of this run: drawn anew, unless IVINAMES_PROPERTY_SEED names one to replay.
uint32_t RunSeed() {
  if (const char* seed = std::getenv("IVINAMES_PROPERTY_SEED"); seed != nullptr && *seed != '\0') {
    return static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
  }
  return std::random_device{}();
}

// Each round asks three times on one random lab; between two asks the host's sessions
// change, or one catalogue is refreshed to a new list, or nothing changes (the request
// then serves what it remembered), so that every answer, remembered or made anew,
// meets the straightforward one. One lab in four is large: hundreds of names, where the
// largest source's rows stand as they are and the others are spliced in.
TEST(RequestProperty, AnswersWhatTheStraightforwardRequestGives) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  const uint32_t seed = RunSeed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: IVINAMES_PROPERTY_SEED=" +
               std::to_string(seed) + ")");
  catalogue::test::RandomNames random(seed);
  const char* const kClasses[] = {"IviDmm", "acme5", "IviScope", "zo"};
  const auto someClass = [&] { return kClasses[random.Below(std::size(kClasses))]; };
  for (int round = 0; round < 60; ++round) {
    const bool large = random.Below(4) == 0;
    const size_t longest = large ? 7 : 5;  // a session's name is no longer than the lab's
    const std::vector<std::string> pool = random.Pool(large ? 600 : 16, longest);
    NameEntryList logical, modular;
    ResourceEntryList visa;
    // Each name of the pool in one of the three lists; with `only`, only that list's
    // names, and that list is made anew.
    const auto fill = [&](std::optional<size_t> only) {
      if (only == 0u || !only) logical.clear();
      if (only == 1u || !only) modular.clear();
      if (only == 2u || !only) visa.clear();
      for (const std::string& name : pool) {
        const std::string cls = someClass();
        const size_t list = random.Below(3);
        if (only && list != *only) continue;
        switch (list) {
          case 0: logical.emplace_back(name, cls, someClass()); break;
          case 1: modular.emplace_back(name, cls, cls); break;
          default: visa.emplace_back(name); break;
        }
      }
    };
    std::vector<standin::Session> sessions;
    const auto open = [&] {
      sessions.clear();
      for (size_t k = random.Below(large ? 24 : 8); k > 0; --k) {
        const auto near = [&] {
          return pool.empty() || random.Below(4) == 0
                     ? random.Name(longest)
                     : random.Near(pool[random.Below(pool.size())], longest);
        };
        // Half the sessions named like their base names in another case, as hosts name
        // most sessions: a later answer takes what such a session found.
        std::string baseName = near();
        std::string name = random.Below(2) == 0 ? near() : baseName;
        if (!name.empty() && name == baseName) name[0] = static_cast<char>(std::toupper(name[0]));
        sessions.push_back({.name = std::move(name), .baseName = std::move(baseName)});
      }
      standin::SetOpenSessions(sessions);
    };
    const uint32_t displayFilter = static_cast<uint32_t>(random.Below(4)) << 12;
    std::optional<std::string> typeClass;
    if (random.Below(3) != 0) typeClass = random.Below(5) == 0 ? "IVI" : someClass();
    fill(std::nullopt);
    open();

    // Publishes the lists anew: all of them, or the one refreshed.
    const auto publish = [&](std::optional<size_t> only) {
      if (only == 0u || !only) catalogue::LogicalNameCatalogue().Replace(logical);
      if (only == 1u || !only) catalogue::ModularInstrumentCatalogue().Replace(modular);
      if (only == 2u || !only) catalogue::VisaResourceCatalogue().Replace(visa);
    };
    publish(std::nullopt);

    for (int ask = 0; ask < 3; ++ask) {
      std::string change = "first";
      if (ask > 0) {
        const size_t what = random.Below(5);
        if (what == 0) {
          change = "the same again";
        } else if (what == 1) {
          change = "new sessions";
          open();
        } else {
          change = "list " + std::to_string(what - 2) + " refreshed";
          fill(what - 2);
          publish(what - 2);
        }
      }
      const std::string where = "round " + std::to_string(round) + ", ask " +
                                std::to_string(ask) + " (" + change + "), display filter " +
                                std::to_string(displayFilter) + ", type class " +
                                typeClass.value_or("(none)");
      const harness::Answer answer =
          ExpectStraightforward({logical, modular, visa}, sessions, displayFilter, typeClass, where);
      ASSERT_EQ(answer.status, 0u) << where;
    }
  }
}

// A name that is both a logical name and a device, with a session on it: the session
// takes the logical name's class (the first source that holds its base name), so a type
// class shows or hides it by that class, and where it is shown it marks every row of its
// name open.
TEST(RequestProperty, ANameThatIsBothALogicalNameAndADeviceWithASessionOnIt) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  const Lists lists{{NameEntry("Dev1", "IviDmm", "acme5"), NameEntry("Spare", "IviScope", "qr")},
                    {NameEntry("DEV1", "zoDmm", "zoDmm")},
                    {}};
  Publish(lists);
  const std::vector<standin::Session> sessions = {{.name = "dev1", .baseName = "DEV1"}};
  standin::SetOpenSessions(sessions);
  const struct {
    std::optional<std::string> typeClass;
    std::vector<std::string> names;  // the names part of the answer
  } rows[] = {
      {std::nullopt, {"Dev1 [open]", "DEV1 [open]", "Spare"}},
      {"IviDmm", {"Dev1 [open]"}},
      {"zoDmm", {"DEV1"}},
      {"IviScope", {"Spare"}},
  };
  for (const auto& row : rows) {
    const std::string where = "type class " + row.typeClass.value_or("(none)");
    ExpectNamesBegin(ExpectStraightforward(lists, sessions, 0x1000, row.typeClass, where),
                     row.names, where);
  }
}

// Two rows of different sources whose names differ only in letter case order as equal:
// the smaller source's row comes after the equal row of the larger one, whichever source
// is the larger, and neither is taken for the other.
TEST(RequestProperty, EqualNamesOfTwoSourcesStandLargerSourceFirst) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  standin::SetOpenSessions({});
  const NameEntryList three = {NameEntry("Scope1", "IviScope", "qr"),
                               NameEntry("Scope2", "IviScope", "qr"),
                               NameEntry("Scope10", "IviScope", "qr")};
  const struct {
    const char* larger;
    Lists lists;
    std::vector<std::string> names;
  } rows[] = {
      {"the logical names", {three, {NameEntry("SCOPE1", "zoScope", "zoScope")}, {}},
       {"Scope1", "SCOPE1", "Scope2", "Scope10"}},
      {"the devices", {{NameEntry("SCOPE1", "IviScope", "qr")}, three, {}},
       {"Scope1", "SCOPE1", "Scope2", "Scope10"}},
  };
  for (const auto& row : rows) {
    const std::string where = std::string("the larger source: ") + row.larger;
    Publish(row.lists);
    ExpectNamesBegin(ExpectStraightforward(row.lists, {}, 0x1000, std::nullopt, where),
                     row.names, where);
  }
}

// The host answers with the same sessions request after request; they are sorted by the
// catalogue lists that stand at each request, also when a list was replaced by one that
// gives a session's base name another class.
TEST(RequestProperty, TheSameSessionsFollowTheCatalogueAtEachRequest) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  standin::SetOpenSessions({{.name = "dmm", .baseName = "dev1"}});
  const hostbind::VariantRef dmms = standin::MakeControlAttributes(0x3000, "IviDmm");
  const auto shown = [&] {
    const harness::Answer answer = harness::Ask(2, dmms);
    EXPECT_EQ(answer.status, 0u);
    return std::count(answer.rows.begin(), answer.rows.end(), "dmm [open]") == 1;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool dmm = round % 2 == 0;
    catalogue::LogicalNameCatalogue().Replace(
        {NameEntry("DEV1", dmm ? "IviDmm" : "IviScope", "acme5")});
    EXPECT_EQ(shown(), dmm);
    EXPECT_EQ(shown(), dmm) << "asked again";
  }
}

// Sessions remembered from one answer mark their rows where they stand at each request:
// a host that keeps its list (answers 1) after the list was republished with names in
// new places gets the session's own row marked, not the row at its old place; and a
// whole list and a filtered one mark alike.
TEST(RequestProperty, RememberedSessionsMarkTheirRowsInTheListThatStands) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  catalogue::LogicalNameCatalogue().Replace(
      {NameEntry("Dev2", "IviDmm", "acme5"), NameEntry("Dev3", "IviDmm", "acme5")});
  standin::SetOpenSessions({{.name = "dev3", .baseName = "Dev3"}});
  const hostbind::VariantRef whole = standin::MakeControlAttributes(0x3000, std::nullopt);
  const hostbind::VariantRef dmms = standin::MakeControlAttributes(0x3000, "IviDmm");
  EXPECT_EQ(harness::Ask(2, whole).rows.at(1), "Dev3 [open]");

  // Dev1 comes first now: Dev3 moves from the second place to the third.
  catalogue::LogicalNameCatalogue().Replace({NameEntry("Dev1", "IviDmm", "acme5"),
                                             NameEntry("Dev2", "IviDmm", "acme5"),
                                             NameEntry("Dev3", "IviDmm", "acme5")});
  standin::SetNoOpenSessionList(1);
  for (const hostbind::VariantRef attributes : {whole, dmms}) {
    const harness::Answer answer = harness::Ask(2, attributes);
    ASSERT_EQ(answer.status, 0u);
    ASSERT_GE(answer.rows.size(), 3u);
    EXPECT_EQ(answer.rows[0], "Dev1");
    EXPECT_EQ(answer.rows[1], "Dev2");
    EXPECT_EQ(answer.rows[2], "Dev3 [open]");
  }
}

// A later answer takes what an earlier session on the same base name found only for a
// session named like its base name: one named otherwise marks the rows of its own name.
TEST(RequestProperty, ASessionNamedOtherwiseMarksItsOwnRows) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  catalogue::LogicalNameCatalogue().Replace(
      {NameEntry("Dev1", "IviDmm", "acme5"), NameEntry("Spare", "IviDmm", "acme5")});
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, std::nullopt);
  const struct {
    const char* name;
    std::vector<std::string> rows;
  } kAnswers[] = {
      {"dev1", {"Dev1 [open]", "Spare"}},
      {"spare", {"Dev1", "Spare [open]"}},
      {"DEV1", {"Dev1 [open]", "Spare"}},
  };
  for (const auto& row : kAnswers) {
    SCOPED_TRACE(row.name);
    standin::SetOpenSessions({{.name = row.name, .baseName = "Dev1"}});
    const harness::Answer answer = harness::Ask(2, attributes);
    ASSERT_EQ(answer.status, 0u);
    ASSERT_GE(answer.rows.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(answer.rows.begin(), answer.rows.begin() + 2), row.rows);
  }
}

}  // namespace
