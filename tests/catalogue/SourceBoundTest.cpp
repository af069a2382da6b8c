// The bound of a source: however many entries a library announces, a refresh reads at
// most 2^20 of them, indexes and counts never overflow, a negative count reads nothing,
// a logical name is read no further than the bound of a name and the store's names no
// further than the bound of their text, and the trace says where a source was cut.
// Served by the lean hub, which logs nothing, so that a million calls cost what a sound
// library's would.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SourceBound.h"
#include "tests/diagnostics/TraceFile.h"
#include "tests/support/CatalogueSupport.h"
#include "tests/support/WithinBound.h"
#include "tools/backends/StandInHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {
namespace {

using standin_backends::Hostile;

// Far more than a read of the bound takes on a loaded machine, far less than a read of
// 2^31 entries.
constexpr std::chrono::seconds kBound{60};

std::optional<int32_t> WithinBound(std::function<int32_t()> refresh) {
  return testing_support::WithinBound<int32_t>(kBound, std::move(refresh));
}

void StartLean(const std::string& trace = {}) {
  if (!trace.empty()) tracefile::SetVariable(trace);
  standin_backends::SetLean();
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  ASSERT_EQ(backend::BindConfigurationLibrary(), 0);
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
}

// One entry of each source, whose `counting` entry point announces `count` entries; the
// reads of `reading` (when given) never fail, past the one entry too.
standin_backends::Scenario Announcing(const char* counting, int32_t count, const char* reading) {
  standin_backends::Scenario scenario;
  scenario.logicalNames = {{"A", "a_vi", "a_drv", "a_class", "a_prefix"}};
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  scenario.visaNames = {"GPIB0::1::INSTR"};
  scenario.hostile[counting] = {Hostile::Kind::kCount, count};
  if (reading != nullptr) scenario.hostile[reading] = {Hostile::Kind::kReadsNeverFail, 0};
  return scenario;
}

// A source that announces 2^31-1 entries and whose reads never fail: its refresh returns
// within the bound as a success, with the source's one entry and then the reads past it,
// 2^20 in all.
template <typename Entry>
void ExpectReadToTheBound(const char* counting, const char* reading, int32_t (*refresh)(),
                          Catalogue<Entry>& catalogue, const char* first, const char* last) {
  StartLean();
  standin_backends::SetScenario(Announcing(counting, INT32_MAX, reading));
  ASSERT_EQ(WithinBound(refresh), 0) << "not returned within " << kBound.count() << " s";
  const auto entries = catalogue_test::Entries(catalogue);
  ASSERT_EQ(entries.size(), static_cast<size_t>(kMostSourceEntries));
  EXPECT_EQ(entries.front().name, first);
  EXPECT_EQ(entries.back().name, last);
}

int32_t RefreshStore() { return RefreshLogicalNames(); }
int32_t RefreshDevices() { return RefreshModularInstruments(); }
int32_t RefreshVisa() { return RefreshVisaNames(); }

}  // namespace

TEST(SourceBound, AStoreOfTwoToTheThirtyOneNamesIsReadToTheBound) {
  ExpectReadToTheBound("IviIni_GetNumberOfLogicalNames", "IviIni_GetNthLogicalName",
                       &RefreshStore, LogicalNameCatalogue(), "A",
                       standin_backends::kHostileLogicalName);
  EXPECT_EQ(catalogue_test::Entries(LogicalNameCatalogue()).front().driverClass, "a_class");
}

TEST(SourceBound, AStoreCutAtTheBoundHasTheStatusOfItsLastReadAndSaysSo) {
  const std::string trace = tracefile::ScratchPath();
  StartLean(trace);
  LogicalNameCatalogue().Replace({NameEntry("Before", "", "")});
  // One name over the bound, and the reads past the store's one name fail: so does the
  // last one read, and the catalogue stays as it was.
  standin_backends::SetScenario(
      Announcing("IviIni_GetNumberOfLogicalNames", kMostSourceEntries + 1, nullptr));
  EXPECT_EQ(WithinBound(&RefreshStore), standin_backends::kBadIndex);
  const auto entries = catalogue_test::Entries(LogicalNameCatalogue());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Before");

  // Negative counts read nothing: the store holds no names.
  for (const int32_t count : {-1, INT32_MIN}) {
    SCOPED_TRACE(count);
    standin_backends::SetScenario(Announcing("IviIni_GetNumberOfLogicalNames", count, nullptr));
    EXPECT_EQ(WithinBound(&RefreshStore), 0);
    EXPECT_TRUE(catalogue_test::Entries(LogicalNameCatalogue()).empty());
  }

  ASSERT_TRUE(tracefile::WaitUntilWritten());
  const auto cuts = tracefile::Events(tracefile::ReadLines(trace), "cut");
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].Field("source"), "logical-names");
  EXPECT_EQ(cuts[0].Number("announced"), kMostSourceEntries + 1);
  EXPECT_EQ(cuts[0].Number("read"), kMostSourceEntries);
  tracefile::Remove(trace);
}

// A name is kept whole up to the bound of a name, longer than any text buffer; one that
// runs on past it is left out.
TEST(SourceBound, ALogicalNameIsKeptWholeUpToTheBoundOfAName) {
  StartLean();
  const struct Row {
    int32_t length;  // of every name the store hands out (0: 64 KiB)
    size_t kept;     // names in the catalogue
  } rows[] = {{300, 2}, {static_cast<int32_t>(kMostNameBytes), 2},
              {static_cast<int32_t>(kMostNameBytes) + 1, 0}, {0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    standin_backends::Scenario lab = Announcing("IviIni_GetNumberOfLogicalNames", 2, nullptr);
    lab.hostile["IviIni_GetNthLogicalName"] = {Hostile::Kind::kFilledText, row.length};
    standin_backends::SetScenario(lab);
    ASSERT_EQ(WithinBound(&RefreshStore), 0);
    const auto entries = catalogue_test::Entries(LogicalNameCatalogue());
    ASSERT_EQ(entries.size(), row.kept);
    for (const NameEntry& entry : entries) {
      EXPECT_EQ(entry.name, std::string(static_cast<size_t>(row.length), 'L'));
    }
  }
}

// A store whose names pass the bound of their text is read up to the name before, as a
// success, and the trace says so.
TEST(SourceBound, AStoreWhoseNamesPassTheBoundOfTheirTextIsReadUpToIt) {
  const std::string trace = tracefile::ScratchPath();
  StartLean(trace);
  standin_backends::Scenario lab =
      Announcing("IviIni_GetNumberOfLogicalNames", kMostSourceEntries, nullptr);
  lab.hostile["IviIni_GetNthLogicalName"] = {Hostile::Kind::kFilledText,
                                             static_cast<int32_t>(kMostNameBytes)};
  standin_backends::SetScenario(lab);
  ASSERT_EQ(WithinBound(&RefreshStore), 0);
  const size_t fit = kMostNameTextBytes / kMostNameBytes;
  EXPECT_EQ(catalogue_test::Entries(LogicalNameCatalogue()).size(), fit);
  LogicalNameCatalogue().Replace({});

  ASSERT_TRUE(tracefile::WaitUntilWritten());
  const auto cuts = tracefile::Events(tracefile::ReadLines(trace), "cut");
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].Field("source"), "logical-names");
  EXPECT_EQ(cuts[0].Number("announced"), kMostSourceEntries);
  EXPECT_EQ(cuts[0].Number("read"), static_cast<int64_t>(fit));
  tracefile::Remove(trace);
}

TEST(SourceBound, AModularSessionOfTwoToTheThirtyOneDevicesIsReadToTheBound) {
  ExpectReadToTheBound("zoModInst_OpenInstalledDevicesSession",
                       "zoModInst_GetInstalledDeviceAttributeViString", &RefreshDevices,
                       ModularInstrumentCatalogue(), "PXI1Slot2", standin_backends::kHostileDevice);

  standin_backends::SetScenario(Announcing("zoModInst_OpenInstalledDevicesSession", -1, nullptr));
  EXPECT_EQ(WithinBound(&RefreshDevices), 0);
  EXPECT_TRUE(catalogue_test::Entries(ModularInstrumentCatalogue()).empty());
}

TEST(SourceBound, AVisaWalkThatNeverEndsStopsAtTheBoundAsASuccess) {
  ExpectReadToTheBound("IviIni_GetNumberOfVisaNames", "IviIni_GetNextVisaName", &RefreshVisa,
                       VisaResourceCatalogue(), "GPIB0::1::INSTR",
                       standin_backends::kHostileVisaName);

  // A negative count reads nothing past the first name, which the first call gave.
  standin_backends::SetScenario(
      Announcing("IviIni_GetNumberOfVisaNames", INT32_MIN, "IviIni_GetNextVisaName"));
  EXPECT_EQ(WithinBound(&RefreshVisa), 0);
  const auto first = catalogue_test::Entries(VisaResourceCatalogue());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].name, "GPIB0::1::INSTR");
}

}  // namespace catalogue
