// The name-list request from end to end: warm-up, modes, refresh rules, the searching
// row, the merge of open sessions and the assembled rows as the host reads them.
#include "catalogue/BackgroundTask.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using harness::Answer;
using harness::Ask;
using Rows = std::vector<std::string>;

constexpr uint32_t kNamesOnly = 0x1000;

void StartLab() {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
}

// Warm-up, the first (full) request, and its background refreshes all finished.
void SettleLab() {
  StartLab();
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

size_t CallsOf(const char* entryPoint) { return standin_backends::Calls(entryPoint).size(); }

const Rows kAllSampleRows = {"dmm2",   "DMM10",           "PXI1Slot2", "Scope1", "#-1",
                             "GPIB0::2::INSTR", "GPIB0::10::INSTR", "#-1",   "#3",     "#2"};

TEST(NameListRequest, WarmsUpOnceThenRunsTheFirstRequestInFull) {
  StartLab();
  KdRawHandle untouched = reinterpret_cast<KdRawHandle>(0x1234);

  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, nullptr,
                              standin::MakeControlAttributes(0x3000, {}).value, 2),
            1u);
  EXPECT_EQ(standin::CallCount("PStrCmp"), 0u) << "a null result pointer ends at once";
  EXPECT_TRUE(standin_backends::Calls().empty());

  standin_backends::Hold("IviIni_OpenIniFile");
  EXPECT_EQ(Ask(2).status, 2u);
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_OpenIniFile"));
  KdRawHandle result = untouched;
  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &result,
                              standin::MakeControlAttributes(0x3000, {}).value, 2),
            2u);
  EXPECT_EQ(result, untouched) << "a request during the warm-up writes no result";
  EXPECT_EQ(CallsOf("IviIni_OpenIniFile"), 1u) << "one warm-up only";
  standin_backends::Release("IviIni_OpenIniFile");
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  EXPECT_EQ(standin_backends::LoadCount(standin_backends::Library::Configuration), 1);

  // Mode 3 is no mode, but the first request after the warm-up runs in full anyway.
  const Answer first = Ask(3);
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), 1u);
  ASSERT_TRUE(harness::WaitForIdleTasks());

  standin_backends::ClearCalls();
  standin::ClearCalls();
  for (int32_t mode : {3, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Ask(mode).status, 5u);
  }
  for (const auto& call : standin_backends::Calls()) {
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
  standin_backends::Hold("IviIni_GetNumberOfVisaNames");
  const Answer answer = Ask(1);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#6",
                               "<Searching for more>#7", "#-1", "#3", "#2"}));

  const Answer standing = Ask(2);
  EXPECT_EQ(standing.rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1", "#3", "#2"}))
      << "mode 2 never searches and counts a busy catalogue as empty";
  standin_backends::Release("IviIni_GetNumberOfVisaNames");
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(Ask(2).rows, kAllSampleRows);
}

TEST(NameListRequest, RecognisesVisaSessionsWhileModularInstrumentsAreRead) {
  SettleLab();
  standin::SetOpenSessions({{.name = "myGpib", .baseName = "gpib0::2::instr"}});
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.configurationCurrent = 0; });
  testing_clock::AdvanceCalendarSeconds(30);
  standin_backends::Hold("zoModInst_GetInstalledDeviceAttributeViString");

  const Answer answer = Ask(0);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, (Rows{"dmm2", "DMM10", "Scope1", "#-1", "myGpib [open]", "#6",
                               "<Searching for more>#7", "#-1", "#3", "#2"}));
  standin_backends::Release("zoModInst_GetInstalledDeviceAttributeViString");
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

TEST(NameListRequest, ChangedModeRefreshesOnlyWhatReportsAChange) {
  SettleLab();
  const size_t reloads = CallsOf("IviIni_ReloadConfiguration");
  const size_t visaReads = CallsOf("IviIni_GetNumberOfVisaNames");

  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.logicalNames[0].name = "DMM11"; });
  EXPECT_EQ(Ask(0).rows, kAllSampleRows) << "an unchanged store is not read again";
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), reloads);

  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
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
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.configurationCurrent = 0; });
  const size_t opens = CallsOf("zoModInst_OpenInstalledDevicesSession");

  // A query that fails writes no flag: the preset 0 stands, so the view counts as not
  // current whatever the library would have said.
  struct Step {
    int64_t secondsLater;
    uint16_t current;
    bool queryFails;
    size_t newRuns;
  };
  const Step steps[] = {{20, 0, false, 0},  {21, 0, false, 1}, {200, 1, false, 1},
                        {201, 1, true, 2},  {215, 1, true, 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.secondsLater) + (step.queryFails ? " s, query fails" : " s"));
    testing_clock::SetCalendarSeconds(1'900'000'000 + step.secondsLater);
    standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) { lab.configurationCurrent = step.current; });
    if (step.queryFails) standin_backends::FailCall("zoModInst_IsConfigurationCurrent", 0x0BAD, 1);
    Ask(0);
    ASSERT_TRUE(harness::WaitForIdleTasks());
    EXPECT_EQ(CallsOf("zoModInst_OpenInstalledDevicesSession"), opens + step.newRuns);
    EXPECT_EQ(standin_backends::Calls("zoModInst_IsConfigurationCurrent").back().injected, step.queryFails);
  }
}

// The one pause of modes 0 and 1, with its clock held: the request pauses on its own
// thread while the modular-instrument refresh is parked; the test then either lets the
// refresh finish, and the pause must end by itself, or lets the pause's 100 ms run out.
TEST(NameListRequest, PausesForARunningModularRefreshUntilItEndsAtMost100ms) {
  SettleLab();
  const char* const kModularRead = "zoModInst_GetInstalledDeviceAttributeViString";
  const char* const kVisaRead = "IviIni_GetNumberOfVisaNames";
  struct Row {
    const char* label;
    int32_t mode;
    uint16_t current;      // mode 0 starts the modular refresh only when this is 0
    bool endsWithinPause;  // the refresh finishes while the request pauses
    size_t pauses;
    Rows rows;
  };
  const Rows kSearchingWithoutDevice = {"dmm2", "DMM10", "Scope1", "#6",
                                        "<Searching for more>#7", "#-1", "#3", "#2"};
  const std::vector<Row> rows = {
      {"mode 0, ends within", 0, 0, true, 1, kAllSampleRows},
      {"mode 0, outlasts", 0, 0, false, 1, kSearchingWithoutDevice},
      {"mode 0, nothing running", 0, 1, false, 0, kAllSampleRows},
      // The VISA refresh that mode 1 starts is parked too, so it searches anyway.
      {"mode 1, ends within", 1, 0, true, 1,
       {"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#6", "<Searching for more>#7", "#-1", "#3",
        "#2"}},
      {"mode 1, outlasts", 1, 0, false, 1, kSearchingWithoutDevice},
      {"mode 2", 2, 0, false, 0, kAllSampleRows},
  };
  testing_platform::HoldPauseClocks();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    testing_clock::AdvanceCalendarSeconds(30);  // past the 20 seconds of mode 0
    standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) { lab.configurationCurrent = row.current; });
    standin_backends::Hold(kModularRead);
    standin_backends::Hold(kVisaRead);
    const size_t pausesBefore = testing_platform::Pauses().size();

    Answer answer;
    std::thread request([&] { answer = Ask(row.mode); });
    if (row.pauses > 0) {
      EXPECT_TRUE(testing_platform::WaitUntilPausing());
      EXPECT_TRUE(standin_backends::WaitUntilHeld(kModularRead)) << "paused without a refresh running";
      if (row.endsWithinPause) {
        standin_backends::Release(kModularRead);  // nothing else ends the pause
      } else {
        testing_platform::EndPausesByTime();
      }
    }
    request.join();
    const std::vector<uint32_t> pauses = testing_platform::Pauses();
    standin_backends::Release(kModularRead);
    standin_backends::Release(kVisaRead);
    ASSERT_TRUE(harness::WaitForIdleTasks());

    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.rows, row.rows);
    ASSERT_EQ(pauses.size(), pausesBefore + row.pauses);
    if (row.pauses > 0) {
      EXPECT_EQ(pauses.back(), 100u);
    }
  }
}

TEST(NameListRequest, RetriesAWarmUpWhoseWorkerCouldNotStart) {
  StartLab();
  testing_platform::FailThreadStarts(1);
  EXPECT_EQ(Ask(2).status, 2u);
  EXPECT_EQ(testing_platform::RefusedThreadStarts(), 1);
  EXPECT_FALSE(catalogue::WarmUpTask().IsBusy());
  EXPECT_FALSE(catalogue::WarmUpTask().IsDone());
  // The next request starts it, and the one after the warm-up runs in full.
  const Answer first = harness::AskPastWarmUp(2);
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(CallsOf("IviIni_ReloadConfiguration"), 1u);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(Ask(2).rows, kAllSampleRows);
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

// How the open sessions on known names are sorted and filtered, seen in whole requests.
// `lab` changes the sample lab before the warm-up.
class SessionSortingTest : public ::testing::Test {
 protected:
  void Settle(const std::function<void(standin_backends::Scenario&)>& lab) {
    ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
    standin_backends::Scenario scenario = harness::SampleLab();
    lab(scenario);
    standin_backends::SetScenario(scenario);
    harness::AskPastWarmUp(2);
    ASSERT_TRUE(harness::WaitForIdleTasks());
  }

  // How often `row` stands in the names-only answer under the type class.
  static long Shown(const std::string& row, const char* typeClass) {
    const Answer answer = Ask(2, standin::MakeControlAttributes(kNamesOnly, typeClass));
    EXPECT_EQ(answer.status, 0u);
    return std::count(answer.rows.begin(), answer.rows.end(), row);
  }
};

// Of logical names equal ignoring case, the first in source order gives the session its
// class.
TEST_F(SessionSortingTest, TheFirstOfNamesEqualIgnoringCaseClassesTheSession) {
  Settle([](standin_backends::Scenario& lab) {
    lab.logicalNames = {
        {.name = "Bench7", .vi = "vi7", .driver = "acmeDmm", .driverClass = "IviDmm",
         .prefix = "acme5"},
        {.name = "BENCH7", .vi = "vi8", .driver = "qrScope", .driverClass = "IviScope",
         .prefix = "qr"},
    };
  });
  standin::SetOpenSessions({{.name = "Probe", .baseName = "bench7"}});
  EXPECT_EQ(Shown("Probe [open]", "IviDmm"), 1);
  EXPECT_EQ(Shown("Probe [open]", "IviScope"), 0) << "classed by the second name";
}

// A name that is a logical name and a device too classes its session as the logical
// name: its class and prefix, not the device's.
TEST_F(SessionSortingTest, ALogicalNameComesBeforeADeviceOfTheSameName) {
  Settle([](standin_backends::Scenario& lab) {
    lab.logicalNames.push_back({.name = "PXI1Slot2", .vi = "vi9", .driver = "qrScope",
                                .driverClass = "IviScope", .prefix = "qr"});
  });
  standin::SetOpenSessions({{.name = "Probe", .baseName = "PXI1Slot2"}});
  EXPECT_EQ(Shown("Probe [open]", "IviScope"), 1) << "not the logical name's class";
  EXPECT_EQ(Shown("Probe [open]", "qr"), 1) << "not the logical name's prefix";
  EXPECT_EQ(Shown("Probe [open]", "zoDmm"), 0) << "classed as the device";
}

// The remembered sessions are not the answer to a host answer whose last session
// cannot be read, even when what could be read of it is the remembered answer.
TEST_F(SessionSortingTest, AnUnreadableLastSessionFailsAfterARememberedAnswer) {
  Settle([](standin_backends::Scenario&) {});
  standin::SetOpenSessions({{.name = "Probe", .baseName = "DMM10"}});
  ASSERT_EQ(Ask(2).status, 0u);
  standin::SetOpenSessions({{.name = "Probe", .baseName = "DMM10"},
                            {.name = std::nullopt, .baseName = "DMM10"}});
  EXPECT_EQ(Ask(2).status, 7u);
}

// A changed host answer on the same lists sorts each session that it shares with the
// remembered answer as that one was sorted (taken over, not looked up again): by the
// source of its base name, marking that source's rows.
TEST_F(SessionSortingTest, AChangedAnswerKeepsEachSessionsSource) {
  Settle([](standin_backends::Scenario&) {});
  const std::vector<standin::Session> sessions = {
      {.name = "gpib0::2::instr", .baseName = "GPIB0::2::INSTR"},
      {.name = "scope1", .baseName = "Scope1"},
      {.name = "Lone", .baseName = "lone"}};
  standin::SetOpenSessions(sessions);
  const Rows marked = {"dmm2", "DMM10", "Lone [open]", "PXI1Slot2", "Scope1 [open]", "#-1",
                       "GPIB0::2::INSTR [open]", "GPIB0::10::INSTR", "#-1", "#3", "#2"};
  EXPECT_EQ(Ask(2).rows, marked);

  std::vector<standin::Session> more = sessions;
  more.push_back({.name = "DMM2", .baseName = "dmm2"});
  standin::SetOpenSessions(more);
  Rows alsoDmm2 = marked;
  alsoDmm2[0] = "dmm2 [open]";
  EXPECT_EQ(Ask(2).rows, alsoDmm2);
}

// The same host answer is sorted anew when a refresh that starts makes a source busy:
// the session on a VISA name stands among the names while the VISA names are read, and
// back among them once they are.
TEST_F(SessionSortingTest, ARefreshThatStartsSortsUnchangedSessionsAnew) {
  Settle([](standin_backends::Scenario&) {});
  standin::SetOpenSessions({{.name = "myGpib", .baseName = "GPIB0::2::INSTR"}});
  EXPECT_EQ(Ask(2).rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1", "GPIB0::2::INSTR",
                               "GPIB0::10::INSTR", "myGpib [open]", "#-1", "#3", "#2"}));

  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.visaRefreshNeeded = 1; });
  standin_backends::Hold("IviIni_GetNumberOfVisaNames");
  EXPECT_EQ(Ask(0).rows, (Rows{"dmm2", "DMM10", "myGpib [open]", "PXI1Slot2", "Scope1", "#6",
                               "<Searching for more>#7", "#-1", "#3", "#2"}));
  standin_backends::Release("IviIni_GetNumberOfVisaNames");
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(Ask(2).rows, (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1", "GPIB0::2::INSTR",
                               "GPIB0::10::INSTR", "myGpib [open]", "#-1", "#3", "#2"}));
}
