// The name-list request from end to end: warm-up, modes, refresh rules, the searching
// row, the merge of open sessions and the assembled rows as the host reads them.
#include "catalogue/BackgroundTask.h"
#include "tests/fakes/FakeBackends.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using harness::Answer;
using harness::Ask;
using Rows = std::vector<std::string>;

constexpr uint32_t kNamesOnly = 0x1000;

void StartLab() {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  fakes::SetScenario(harness::SampleLab());
}

// Warm-up, the first (full) request, and its background refreshes all finished.
void SettleLab() {
  StartLab();
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

size_t CallsOf(const char* entryPoint) { return fakes::Calls(entryPoint).size(); }

const Rows kAllSampleRows = {"dmm2",   "DMM10",           "PXI1Slot2", "Scope1", "#-1",
                             "GPIB0::2::INSTR", "GPIB0::10::INSTR", "#-1",   "#3",     "#2"};

TEST(NameListRequest, WarmsUpOnceThenRunsTheFirstRequestInFull) {
  StartLab();
  KdRawHandle untouched = reinterpret_cast<KdRawHandle>(0x1234);

  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, nullptr,
                              standin::MakeControlAttributes(0x3000, {}).value, 2),
            1u);
  EXPECT_EQ(standin::CallCount("PStrCmp"), 0u) << "a null result pointer ends at once";
  EXPECT_TRUE(fakes::Calls().empty());

  fakes::Hold("IviIni_OpenIniFile");
  EXPECT_EQ(Ask(2).status, 2u);
  ASSERT_TRUE(fakes::WaitUntilHeld("IviIni_OpenIniFile"));
  KdRawHandle result = untouched;
  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &result,
                              standin::MakeControlAttributes(0x3000, {}).value, 2),
            2u);
  EXPECT_EQ(result, untouched) << "a request during the warm-up writes no result";
  EXPECT_EQ(CallsOf("IviIni_OpenIniFile"), 1u) << "one warm-up only";
  fakes::Release("IviIni_OpenIniFile");
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  EXPECT_EQ(fakes::LoadCount(fakes::Library::Configuration), 1);

  // Mode 3 is no mode, but the first request after the warm-up runs in full anyway.
  const Answer first = Ask(3);
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), 1u);
  ASSERT_TRUE(harness::WaitForIdleTasks());

  fakes::ClearCalls();
  standin::ClearCalls();
  for (int32_t mode : {3, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Ask(mode).status, 5u);
  }
  for (const auto& call : fakes::Calls()) {
    EXPECT_EQ(call.entryPoint, "IviIni_GetRsrcMgr") << "an invalid mode refreshes nothing";
  }
  EXPECT_EQ(standin::CallCount("KdVariantPStrGetUI32Attr"), 0u) << "and filters nothing";
  EXPECT_EQ(standin::CallCount("GetIOControlOpenSessionsEx"), 0u) << "and merges nothing";
}

TEST(NameListRequest, AnswersOnlyTheIviControlType) {
  StartLab();
  EXPECT_EQ(GetIOControlNames(harness::kApplication, nullptr, nullptr, nullptr, nullptr, 2),
            1u);
  KdRawHandle result = nullptr;
  EXPECT_EQ(GetIOControlNames(harness::kApplication, nullptr, nullptr, &result, nullptr, 2),
            5u);
  EXPECT_TRUE(standin::Calls().empty()) << "a null control type makes no host call";

  const std::vector<std::vector<unsigned char>> others = {
      {2, 'I', 'V', 'I'}, {4, 'I', 'V', 'I', 'X'}, {3, 'i', 'v', 'i'}, {3, 'V', 'I', 'S'}};
  for (const auto& type : others) {
    SCOPED_TRACE(std::string(type.begin() + 1, type.end()) + " length " +
                 std::to_string(type[0]));
    EXPECT_EQ(GetIOControlNames(harness::kApplication, type.data(), nullptr, &result,
                                nullptr, 2),
              5u);
  }
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(catalogue::WarmUpTask().IsBusy() || catalogue::WarmUpTask().IsDone())
      << "no warm-up for a foreign control";
}

TEST(NameListRequest, ShowsEverySourceInNaturalOrderOnceRefreshed) {
  SettleLab();
  const Answer answer = Ask(2);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, kAllSampleRows);
  EXPECT_EQ(answer.count, static_cast<int32_t>(kAllSampleRows.size()));
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST(NameListRequest, FullRefreshShowsSearchingWhileVisaNamesAreRead) {
  SettleLab();
  fakes::Hold("IviIni_GetNumberOfVisaNames");
  const Answer answer = Ask(1);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#6",
                               "<Searching for more>#7", "#-1", "#3", "#2"}));

  const Answer standing = Ask(2);
  EXPECT_EQ(standing.rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1", "#3", "#2"}))
      << "mode 2 never searches and counts a busy catalogue as empty";
  fakes::Release("IviIni_GetNumberOfVisaNames");
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(Ask(2).rows, kAllSampleRows);
}

TEST(NameListRequest, RecognisesVisaSessionsWhileModularInstrumentsAreRead) {
  SettleLab();
  standin::SetOpenSessions({{.name = "myGpib", .baseName = "gpib0::2::instr"}});
  fakes::ChangeScenario([](fakes::Scenario& lab) { lab.configurationCurrent = 0; });
  testing_clock::AdvanceCalendarSeconds(30);
  fakes::Hold("zoModInst_GetInstalledDeviceAttributeViString");

  const Answer answer = Ask(0);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, (Rows{"dmm2", "DMM10", "Scope1", "#-1", "myGpib [open]", "#6",
                               "<Searching for more>#7", "#-1", "#3", "#2"}));
  fakes::Release("zoModInst_GetInstalledDeviceAttributeViString");
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

TEST(NameListRequest, ChangedModeRefreshesOnlyWhatReportsAChange) {
  SettleLab();
  const size_t reloads = CallsOf("IviIni_ReloadConfiguration");
  const size_t visaReads = CallsOf("IviIni_GetNumberOfVisaNames");

  fakes::ChangeScenario([](fakes::Scenario& lab) { lab.logicalNames[0].name = "DMM11"; });
  EXPECT_EQ(Ask(0).rows, kAllSampleRows) << "an unchanged store is not read again";
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), reloads);

  fakes::ChangeScenario([](fakes::Scenario& lab) {
    lab.configurationChanged = 1;
    lab.visaRefreshNeeded = 1;
    lab.visaNames.push_back("TCPIP0::10.0.0.7::inst0::INSTR");
  });
  Ask(0);
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), reloads + 1);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(CallsOf("IviIni_GetNumberOfVisaNames"), visaReads + 1);
  EXPECT_EQ(Ask(2).rows,
            (Rows{"dmm2", "DMM11", "PXI1Slot2", "Scope1", "#-1", "GPIB0::2::INSTR",
                  "GPIB0::10::INSTR", "TCPIP0::10.0.0.7::inst0::INSTR", "#-1", "#3", "#2"}));
}

TEST(NameListRequest, RestartsTheModularRefreshOnlyAfterTwentySeconds) {
  testing_clock::SetCalendarSeconds(1'900'000'000);
  SettleLab();  // the first request's modular refresh started at this second
  fakes::ChangeScenario([](fakes::Scenario& lab) { lab.configurationCurrent = 0; });
  const size_t opens = CallsOf("zoModInst_OpenInstalledDevicesSession");

  struct Step {
    int64_t secondsLater;
    uint16_t current;
    size_t newRuns;
  };
  const Step steps[] = {{20, 0, 0}, {21, 0, 1}, {200, 1, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.secondsLater);
    testing_clock::SetCalendarSeconds(1'900'000'000 + step.secondsLater);
    fakes::ChangeScenario([&](fakes::Scenario& lab) { lab.configurationCurrent = step.current; });
    Ask(0);
    ASSERT_TRUE(harness::WaitForIdleTasks());
    EXPECT_EQ(CallsOf("zoModInst_OpenInstalledDevicesSession"), opens + step.newRuns);
  }
}

TEST(NameListRequest, FoldsOpenSessionsIntoTheList) {
  SettleLab();
  standin::SetOpenSessions({
      {.name = "DMM2", .baseName = "dmm2"},     // named like an entry: marks it open
      {.name = "Bench", .baseName = "nowhere"},  // unmatched: appended open
      {.name = "BENCH", .baseName = "nowhere"},  // differs only in case: no second row
      {.name = "Probe7", .baseName = "DMM10"},   // a session on a logical name
  });
  const Answer answer = Ask(2, kNamesOnly);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, (Rows{"Bench [open]", "dmm2 [open]", "DMM10", "Probe7 [open]",
                               "PXI1Slot2", "Scope1", "#-1", "#3", "#2"}));
}

TEST(NameListRequest, PassesOnAFailingOpenSessionQuery) {
  SettleLab();
  standin::SetNoOpenSessionList(42);
  KdRawHandle result = nullptr;
  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &result,
                              standin::MakeControlAttributes(0x3000, {}).value, 2),
            42u);
  EXPECT_EQ(result, nullptr);
}

TEST(NameListRequest, ReportsAnArrayThatCannotBeMade) {
  SettleLab();
  standin::FailAllocation(1);
  const Answer answer = Ask(2);
  EXPECT_EQ(answer.status, 6u);
  EXPECT_EQ(answer.array, nullptr);
}

}  // namespace
