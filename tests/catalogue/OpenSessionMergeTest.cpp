// The host's open sessions sorted by the source of their base names, remembered across
// requests and shown under the control's current attributes. Each TEST is its own
// process, so the remembered sessions start empty in each.
#include "catalogue/Catalogue.h"
#include "catalogue/OpenSessionMerge.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;
using catalogue::ResourceEntry;
using catalogue::ResourceEntryList;
using standin::Session;

constexpr uint32_t kApplication = 42;

// A shown session as "name class prefix", so that a list compares in one expectation.
std::string Describe(const NameEntry& entry) {
  return entry.name + " " + entry.driverClass + " " + entry.driverPrefix;
}
std::string Describe(const ResourceEntry& entry) { return entry.name; }
template <typename List>
std::vector<std::string> Described(const List& list) {
  std::vector<std::string> described;
  for (const auto& entry : list) described.push_back(Describe(entry));
  return described;
}

Session On(std::string name, std::string baseName) {
  return Session{std::move(name), std::move(baseName)};
}

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::Reset();
    // "Scope1" is a logical name and a VISA name at once.
    catalogue::LogicalNameCatalogue().Replace(
        {NameEntry("DEV1", "IviDmm", "acme5"), NameEntry("Scope1", "IviScope", "zeta")});
  }

  struct Result {
    int32_t status;
    std::vector<std::string> classed;
    std::vector<std::string> resource;
  };

  Result Merge(std::optional<uint32_t> displayFilter,
               std::optional<std::string> typeClass = std::nullopt) {
    const hostbind::VariantRef attributes =
        standin::MakeControlAttributes(displayFilter, std::move(typeClass));
    NameEntryList classed;
    ResourceEntryList resource;
    const int32_t status = catalogue_test::MergeOpenSessions(kApplication, modular_, visa_,
                                                             &classed, &resource, attributes);
    return {status, Described(classed), Described(resource)};
  }

  // What the merge remembers, seen through a host answer that keeps it.
  Result Remembered() {
    standin::SetNoOpenSessionList(1);
    return Merge(0x3000);
  }

  NameEntryList modular_ = {NameEntry("PXI1Slot2", "mod4", "mod4")};
  ResourceEntryList visa_ = {ResourceEntry("GPIB0::1::INSTR"), ResourceEntry("scope1")};
};

TEST_F(MergeTest, SortsSessionsByTheSourceOfTheirBaseName) {
  standin::SetOpenSessions({On("lone", "nowhere"), On("dmm", "dev1"), On("mod", "pxi1slot2"),
                            On("visa", "GPIB0::1::INSTR"), On("both", "SCOPE1")});
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, std::nullopt);
  NameEntryList classed;
  ResourceEntryList resource;
  ASSERT_EQ(catalogue_test::MergeOpenSessions(kApplication, modular_, visa_, &classed, &resource,
                                              attributes),
            0);

  // Logical names first, then modular devices, then VISA names; sessions on names in no
  // source come last.
  EXPECT_EQ(Described(classed),
            (std::vector<std::string>{"dmm IviDmm acme5", "mod mod4 mod4",
                                      "both IviScope zeta", "lone  "}));
  EXPECT_EQ(Described(resource), (std::vector<std::string>{"visa"}));

  const auto queries = standin::CallsTo("GetIOControlOpenSessionsEx");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].arguments.at(0), kApplication);
  EXPECT_EQ(queries[0].keys.at(0).pstr, (std::vector<unsigned char>{3, 'I', 'V', 'I'}));
  EXPECT_EQ(queries[0].arguments.at(2), reinterpret_cast<uintptr_t>(attributes.value));
  EXPECT_EQ(queries[0].arguments.at(3), 1u);
  // After the control's type class, read before the merge: the first session's texts.
  const auto reads = standin::CallsTo("KdVariantPStrGetStringAttr");
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[1].keys.at(0).ThroughNul(),
            (std::vector<unsigned char>{1, 'n', 'a', 'm', 'e', 0}));
  EXPECT_EQ(reads[2].keys.at(0).pstr, (std::vector<unsigned char>{4, 'o', 'r', 'i', 'g'}));
  EXPECT_TRUE(standin::LiveHandles().empty()) << "session texts not released";
  EXPECT_EQ(standin::FaultReport(), "") << "the host keeps the session array";
}

TEST_F(MergeTest, SessionsFollowTheControlsFilters) {
  standin::SetOpenSessions({On("dmm", "DEV1"), On("visa", "gpib0::1::instr"), On("lone", "x")});
  struct Row {
    const char* label;
    std::optional<uint32_t> displayFilter;
    std::optional<std::string> typeClass;
    std::vector<std::string> classed;
    std::vector<std::string> resource;
  };
  const std::vector<Row> rows = {
      {"class kept", 0x1000, "IviDmm", {"dmm IviDmm acme5", "lone  "}, {}},
      {"class filtered out", 0x1000, "IviScope", {"lone  "}, {}},
      {"resources only", 0x2000, "IviDmm", {"lone  "}, {"visa"}},
      {"no display filter", std::nullopt, std::nullopt, {"lone  "}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Result result = Merge(row.displayFilter, row.typeClass);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.classed, row.classed);
    EXPECT_EQ(result.resource, row.resource);
  }
}

TEST_F(MergeTest, AnswerOneShowsTheRememberedSessionsUnderTheCurrentAttributes) {
  standin::SetOpenSessions({On("dmm", "DEV1"), On("visa", "GPIB0::1::INSTR")});
  ASSERT_EQ(Merge(0x3000).status, 0);

  // The list written with the answer 1 is not read.
  standin::SetOpenSessions({On("new", "DEV1")}, 1);
  Result result = Merge(0x2000);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.classed, std::vector<std::string>{});
  EXPECT_EQ(result.resource, std::vector<std::string>{"visa"});

  result = Merge(0x1000, "acme5");
  EXPECT_EQ(result.classed, std::vector<std::string>{"dmm IviDmm acme5"});
  EXPECT_EQ(result.resource, std::vector<std::string>{});
}

// Only the last element's read decides; a failed walk keeps what was remembered.
TEST_F(MergeTest, ElementReadFailures) {
  const Session noBase{"noBase", std::nullopt};
  const Session noName{std::nullopt, "DEV1"};
  const Session nullName{std::nullopt, "DEV1", true};
  struct Row {
    const char* label;
    std::vector<Session> sessions;
    unsigned failingRead;  // the nth text read fails with status 2; 0 for none
    int32_t status;
    std::vector<std::string> remembered;  // classed, after the merge
  };
  const std::vector<std::string> kept = {"old IviDmm acme5"};
  const std::vector<std::string> both = {"a IviDmm acme5", "b IviDmm acme5"};
  const std::vector<Row> rows = {
      {"no base name first", {noBase, On("a", "DEV1"), On("b", "dev1")}, 0, 0, both},
      {"no base name last", {On("a", "DEV1"), On("b", "dev1"), noBase}, 0, 7, kept},
      {"no name last", {On("a", "DEV1"), On("b", "dev1"), noName}, 0, 7, kept},
      {"null name last", {On("a", "DEV1"), On("b", "dev1"), nullName}, 0, 0, both},
      {"memory, earlier element", {On("c", "DEV1"), On("a", "DEV1"), On("b", "dev1")}, 2, 0,
       both},
      {"memory, last element", {On("a", "DEV1"), On("b", "dev1"), On("c", "DEV1")}, 6, 6, kept},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::SetOpenSessions({On("old", "dev1")});
    ASSERT_EQ(Merge(0x3000).status, 0);

    standin::SetOpenSessions(row.sessions);
    if (row.failingRead != 0) {
      standin::FailCall("KdVariantPStrGetStringAttr", 2, row.failingRead);
    }
    const Result result = Merge(0x3000);
    EXPECT_EQ(result.status, row.status);
    // A failed merge hands nothing out; a good one what it remembers.
    EXPECT_EQ(result.classed, row.status == 0 ? row.remembered : std::vector<std::string>{});
    EXPECT_EQ(result.resource, std::vector<std::string>{});

    EXPECT_EQ(Remembered().classed, row.remembered);
    EXPECT_TRUE(standin::LiveHandles().empty());
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

TEST_F(MergeTest, NoSessionsEmptiesTheRememberedLists) {
  struct Row {
    const char* label;
    bool nullHandle;
  };
  for (const Row& row : {Row{"null handle", true}, Row{"count 0", false}}) {
    SCOPED_TRACE(row.label);
    standin::SetOpenSessions({On("old", "dev1"), On("visa", "GPIB0::1::INSTR"), On("x", "y")});
    ASSERT_EQ(Merge(0x3000).classed.size(), 2u);

    if (row.nullHandle) {
      standin::SetNoOpenSessionList(0);
    } else {
      standin::SetOpenSessions({});
    }
    const Result result = Merge(0x3000);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.classed.empty());
    EXPECT_TRUE(result.resource.empty());

    const Result remembered = Remembered();
    EXPECT_TRUE(remembered.classed.empty());
    EXPECT_TRUE(remembered.resource.empty());
  }
}

TEST_F(MergeTest, OtherHostStatusesArePassedOn) {
  standin::SetOpenSessions({On("old", "dev1")});
  ASSERT_EQ(Merge(0x3000).status, 0);

  for (const int32_t status : {2, 5, -1}) {
    SCOPED_TRACE(status);
    // The array that comes with a failing answer is not read.
    standin::SetOpenSessions({On("new", "dev1")}, status);
    standin::ClearCalls();
    const Result result = Merge(0x3000);
    EXPECT_EQ(result.status, status);
    EXPECT_TRUE(result.classed.empty());
    EXPECT_TRUE(result.resource.empty());
    // Only the control's filters were read, as a request reads them before its merge.
    EXPECT_EQ(standin::CallCount("KdVariantPStrGetStringAttr"), 1u);

    EXPECT_EQ(Remembered().classed, std::vector<std::string>{"old IviDmm acme5"});
  }
}

// The same answer again is sorted as anew whenever a list it was sorted by has changed:
// a logical name whose class changed, a source that was busy and is readable now.
TEST_F(MergeTest, TheSameAnswerFollowsTheListsItIsSortedBy) {
  standin::SetOpenSessions({On("dmm", "dev1"), On("mod", "PXI1Slot2")});
  EXPECT_EQ(Merge(0x3000, "IviDmm").classed, std::vector<std::string>{"dmm IviDmm acme5"});
  EXPECT_EQ(Merge(0x3000, "IviDmm").classed, std::vector<std::string>{"dmm IviDmm acme5"})
      << "asked again, nothing changed";

  catalogue::LogicalNameCatalogue().Replace({NameEntry("DEV1", "IviScope", "zeta")});
  EXPECT_EQ(Merge(0x3000, "IviDmm").classed, std::vector<std::string>{});
  EXPECT_EQ(Merge(0x3000, "IviScope").classed, std::vector<std::string>{"dmm IviScope zeta"});

  EXPECT_EQ(Merge(0x3000, "mod4").classed, std::vector<std::string>{"mod mod4 mod4"});
  modular_.clear();  // the modular-instrument source is busy: the session is on no source
  EXPECT_EQ(Merge(0x3000, "mod4").classed, std::vector<std::string>{"mod  "});
}

}  // namespace
