// Changes that must not be lost, and answers that come from one state, in the
// interleavings where another thread acts between two calls of a request, a refresh or
// a program's query. The other thread is held at a gate in the stand-ins.
#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "tests/backend/BackendTestSupport.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/TestClock.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using backend_tests::Finish;
using backend_tests::Start;

constexpr char kReadAttribute[] = "zoModInst_GetInstalledDeviceAttributeViString";
constexpr char kOpenSession[] = "zoModInst_OpenInstalledDevicesSession";
constexpr char kNextVisaName[] = "IviIni_GetNextVisaName";
constexpr char kFirstVisaName[] = "IviIni_GetNumberOfVisaNames";
constexpr char kCloseVisaList[] = "IviIni_CloseVisaNameList";

int Count(const harness::Answer& answer, const std::string& row) {
  return static_cast<int>(std::count(answer.rows.begin(), answer.rows.end(), row));
}

// The sample lab with its view of the devices current and nothing reported changed, so
// that a mode-0 request refreshes nothing of its own accord.
standin_backends::Scenario QuietLab() {
  standin_backends::Scenario lab = harness::SampleLab();
  lab.configurationCurrent = 1;
  return lab;
}

// The quiet lab past the warm-up and the first full request, every refresh finished.
void Settle() {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(QuietLab());
  ASSERT_EQ(harness::AskPastWarmUp(2).status, 0u);
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

// A VISA name appears and the library asks for the names to be read again; then, once
// something has taken that, it no longer does (it hands a change out once).
void AddVisaNameAndAskForARefresh(const std::string& name) {
  standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) {
    lab.visaNames.push_back(name);
    lab.visaRefreshNeeded = 1;
  });
}
void ChangeHandedOut() {
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.visaRefreshNeeded = 0; });
}

// A device appears in the lab; the control has not read it yet.
void AddDevice(const std::string& name) {
  standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) {
    lab.devices.push_back(
        {.name = {.text = name}, .deviceClass = {.text = "DMM"}, .prefix = {.text = "zoDmm"}});
  });
}

// The process holds one session, and it is the one the library has open.
void ExpectOneSessionOpen() {
  const uint32_t session = backend::CurrentModularSession();
  EXPECT_NE(session, 0u) << "no session is left";
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{session});
}

// A change shows within two requests once the refreshes they start have ended.
bool ShowsWithinTwoRequests(int32_t mode, const std::string& row) {
  for (int request = 0; request < 2; ++request) {
    const harness::Answer answer = harness::Ask(mode);
    if (answer.status == 0 && Count(answer, row) == 1) return true;
    if (!harness::WaitForIdleTasks()) return false;
  }
  return Count(harness::Ask(mode), row) == 1;
}

// A program's device count replaces the session while the device walk reads through the
// old one: the walk stops, and the next request, in any mode, starts it again, so that
// the device that the new session sees shows.
TEST(NothingLost, ADeviceWalkStoppedByAReplacedSessionRunsAgain) {
  Settle();
  for (const int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    standin_backends::Hold(kReadAttribute);
    ASSERT_TRUE(catalogue::StartTask(catalogue::ModularInstrumentTask()));
    ASSERT_TRUE(standin_backends::WaitUntilHeld(kReadAttribute));
    const std::string added = mode == 0 ? "PXI1Slot9" : "PXI1Slot11";
    AddDevice(added);
    std::atomic<bool> counted{false};
    auto count = Start([&] {
      int32_t devices = 0;
      EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &devices), 0);
      counted = true;
    });
    EXPECT_TRUE(harness::WaitFor([&] { return counted.load(); }))
        << "the device count waited for the walk";
    standin_backends::Release(kReadAttribute);
    Finish(count);
    ASSERT_TRUE(harness::WaitForIdleTasks());

    EXPECT_TRUE(ShowsWithinTwoRequests(mode, added)) << "the device walk was never run again";
  }
}

// Whatever takes the session from under the device refresh (a program's device count
// while the refresh opens its new session, a release or a store's close while it opens or
// reads), the device list catches up within two requests and a session is open again:
// the list never freezes on its old devices. A count that finds no session open has no
// effect, so the refresh keeps the session it opened and goes through in that same run.
TEST(NothingLost, TheDeviceListCatchesUpWhateverTakesTheRefreshsSession) {
  Settle();
  const struct Row {
    const char* what;
    const char* heldAt;
    void (*meanwhile)();
    bool sameRun;
  } rows[] = {
      {"a device count while the refresh opens its session", kOpenSession,
       [] {
         int32_t devices = 0x5EED;
         EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &devices), 0);
         EXPECT_EQ(devices, 0x5EED) << "a count with no session open wrote the count";
       },
       true},
      {"a release while the refresh opens its session", kOpenSession,
       [] { ReleasingAppRef(); }, false},
      {"a release while the walk reads a device", kReadAttribute, [] { ReleasingAppRef(); },
       false},
      {"a store's close while the walk reads a device", kReadAttribute,
       [] { IviIni_CloseIniFile(nullptr, 0); }, false},
  };
  int devices = 20;
  for (const Row& row : rows) {
    for (const int32_t mode : {0, 2}) {
      SCOPED_TRACE(std::string(row.what) + ", then mode " + std::to_string(mode));
      const std::string added = "PXI1Slot" + std::to_string(++devices);
      AddDevice(added);
      standin_backends::Hold(row.heldAt);
      ASSERT_TRUE(catalogue::StartTask(catalogue::ModularInstrumentTask()));
      ASSERT_TRUE(standin_backends::WaitUntilHeld(row.heldAt));
      auto meanwhile = Start(row.meanwhile);
      Finish(meanwhile);  // while the refresh is still held
      standin_backends::Release(row.heldAt);
      ASSERT_TRUE(harness::WaitForIdleTasks());
      if (row.sameRun) {
        EXPECT_FALSE(catalogue::ModularInstrumentTask().IsWanted());
        EXPECT_EQ(Count(harness::Ask(2), added), 1) << "the refresh gave its session up";
      }

      EXPECT_TRUE(ShowsWithinTwoRequests(mode, added)) << "the device list froze";
      ASSERT_TRUE(harness::WaitForIdleTasks());
      ExpectOneSessionOpen();
    }
  }
}

// A program's device count that replaced the session took the device change from the
// library: the new session's view reads as current. Mode 0 reads the devices again all
// the same, under its 20-second rule, and only once.
TEST(NothingLost, ADeviceChangeThatAProgramsCountTookReachesTheControl) {
  Settle();
  AddDevice("PXI1Slot9");
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.configurationCurrent = 0; });
  int32_t devices = 0;
  ASSERT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &devices), 0);
  EXPECT_EQ(devices, 2);
  // The new session sees the devices as they are now.
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.configurationCurrent = 1; });

  const size_t opens = standin_backends::Calls(kOpenSession).size();
  EXPECT_EQ(Count(harness::Ask(0), "PXI1Slot9"), 0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(standin_backends::Calls(kOpenSession).size(), opens) << "refreshed within 20 seconds";
  testing_clock::AdvanceCalendarSeconds(21);
  EXPECT_TRUE(ShowsWithinTwoRequests(0, "PXI1Slot9")) << "the count took the change for good";

  ASSERT_TRUE(harness::WaitForIdleTasks());
  testing_clock::AdvanceCalendarSeconds(21);
  const size_t read = standin_backends::Calls(kOpenSession).size();
  harness::Ask(0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(standin_backends::Calls(kOpenSession).size(), read) << "the kept change was read twice";
}

// A request that finds another request's rebuild of the logical names under way asks it
// for one more round instead of waiting. That round reads the store as it is by then,
// also when the round under way throws, so the change shows in mode 2, with no further
// change reported.
TEST(NothingLost, AStoreChangeAskedForDuringAnotherRebuildIsRead) {
  Settle();
  const struct Row {
    const char* what;
    const char* heldAt;      // in the round under way
    const char* throwsFrom;  // that round's call that then throws, if any
    uint32_t status;         // of the request whose round that is
  } rows[] = {
      {"the round under way goes through", "IviIni_GetNthLogicalName", nullptr, 0},
      {"the round under way throws", "IviIni_GetNumberOfLogicalNames", "IviIni_GetNthLogicalName",
       hostbind::kAnswerOutOfMemory},
  };
  int names = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    standin_backends::Hold(row.heldAt);
    harness::Answer full;
    auto rebuilding = Start([&] { full = harness::Ask(1); });
    ASSERT_TRUE(standin_backends::WaitUntilHeld(row.heldAt));
    const std::string added = "Added" + std::to_string(++names);
    standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) {
      lab.logicalNames.push_back({.name = added, .vi = "vi1", .driver = "qrScope",
                                  .driverClass = "IviScope", .prefix = "qr"});
      lab.configurationChanged = 1;
    });
    if (row.throwsFrom != nullptr) standin_backends::ThrowFromCall(row.throwsFrom, 1);
    harness::Answer asking;
    auto ask = Start([&] { asking = harness::Ask(0); });
    Finish(ask);  // while the rebuild is still held
    EXPECT_EQ(asking.status, 0u);
    standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.configurationChanged = 0; });
    standin_backends::Release(row.heldAt);
    Finish(rebuilding);
    EXPECT_EQ(full.status, row.status);
    ASSERT_TRUE(harness::WaitForIdleTasks());

    EXPECT_EQ(Count(harness::Ask(2), added), 1) << "the round asked for never ran";
  }
}

// A release cleans the resource manager up while the VISA walk is inside a call: the
// release does not wait, the walk stops, and the next request starts it again, so that
// the change that started it shows.
TEST(NothingLost, AVisaWalkStoppedByAReleaseRunsAgain) {
  Settle();

  AddVisaNameAndAskForARefresh("ASRL7::INSTR");
  standin_backends::Hold(kNextVisaName);
  EXPECT_EQ(harness::Ask(0).status, 0u);  // takes the change and starts the walk
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kNextVisaName));
  ChangeHandedOut();
  std::atomic<bool> released{false};
  auto release = Start([&] {
    EXPECT_EQ(ReleasingAppRef(), 0) << "a clean-up left to the walk answers 0";
    released = true;
  });
  EXPECT_TRUE(harness::WaitFor([&] { return released.load(); }))
      << "the release waited for the VISA call";
  standin_backends::Release(kNextVisaName);
  Finish(release);
  ASSERT_TRUE(harness::WaitForIdleTasks());

  EXPECT_TRUE(ShowsWithinTwoRequests(0, "ASRL7::INSTR")) << "the VISA walk was never run again";
}

// A program that polls IviIni_ConfigurationChanged takes "refresh needed", which the
// library hands out once; the control's next request still reads the names again.
TEST(NothingLost, AVisaChangeTakenByAProgramStillReachesTheControl) {
  Settle();

  AddVisaNameAndAskForARefresh("ASRL7::INSTR");
  uint8_t changed = 0;
  ASSERT_EQ(IviIni_ConfigurationChanged(nullptr, &changed), 0);
  EXPECT_EQ(changed, 1);
  ChangeHandedOut();

  EXPECT_TRUE(ShowsWithinTwoRequests(0, "ASRL7::INSTR"));
}

// One request of mode 2 with `meanwhile` run while it waits for the host's sessions.
harness::Answer AskWhileHeldAtTheSessions(hostbind::VariantRef attributes,
                                          const std::function<void()>& meanwhile) {
  standin::Hold("GetIOControlOpenSessionsEx");
  harness::Answer answer;
  auto request = Start([&] { answer = harness::Ask(2, attributes); });
  EXPECT_TRUE(standin::WaitUntilHeld("GetIOControlOpenSessionsEx"));
  meanwhile();
  standin::Release("GetIOControlOpenSessionsEx");
  Finish(request);
  return answer;
}

// `name` stands once in the answer, marked open, and never unmarked.
void ExpectOnceAndOpen(const harness::Answer& answer, const std::string& name) {
  ASSERT_EQ(answer.status, 0u);
  EXPECT_EQ(Count(answer, name + " [open]"), 1) << ::testing::PrintToString(answer.rows);
  EXPECT_EQ(Count(answer, name), 0) << ::testing::PrintToString(answer.rows);
}

// A rebuild on another thread hides an open logical name from the type class while a
// request waits for the host's sessions: the request shows the name as it was (marked
// open) or as it is now (hidden), never unmarked.
TEST(OneState, ARequestMarksItsRowsFromTheCatalogueItTook) {
  Settle();
  standin::SetOpenSessions({{.name = "DMM10", .baseName = "DMM10"}});
  const hostbind::VariantRef dmms = standin::MakeControlAttributes(0x3000, "IviDmm");
  ASSERT_EQ(Count(harness::Ask(2, dmms), "DMM10 [open]"), 1);

  const harness::Answer answer = AskWhileHeldAtTheSessions(dmms, [] {
    standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
      lab.logicalNames[0].driverClass = "IviScope";  // its driver is now a scope's
    });
    catalogue::RefreshLogicalNames();
  });
  // The request took the names before the rebuild, so it shows them as they were.
  ExpectOnceAndOpen(answer, "DMM10");
}

// A VISA refresh starts while a request waits for the host's sessions: a session on a
// VISA name stands once, marked open, among the VISA names the request took.
TEST(OneState, AVisaSessionStandsOnceWhenARefreshStartsDuringTheRequest) {
  Settle();
  standin::SetOpenSessions({{.name = "GPIB0::10::INSTR", .baseName = "GPIB0::10::INSTR"}});

  const auto both = standin::MakeControlAttributes(harness::kBothKinds, std::nullopt);
  const harness::Answer answer = AskWhileHeldAtTheSessions(both, [] {
    standin_backends::Hold(kFirstVisaName);
    EXPECT_TRUE(catalogue::StartTask(catalogue::VisaTask()));
    EXPECT_TRUE(standin_backends::WaitUntilHeld(kFirstVisaName));
  });
  standin_backends::Release(kFirstVisaName);
  ASSERT_TRUE(harness::WaitForIdleTasks());  // no worker left writing as the program ends
  ExpectOnceAndOpen(answer, "GPIB0::10::INSTR");
}

// A change noted as a VISA refresh ends is read by a run: noted while the worker is in
// its last call, that worker runs once more; noted after it ended, a new run starts.
TEST(NothingLost, AVisaChangeNotedAsARunEndsIsRead) {
  Settle();
  for (const bool workerStillInItsLastCall : {true, false}) {
    SCOPED_TRACE(workerStillInItsLastCall ? "noted in the last call" : "noted after the end");
    ChangeHandedOut();
    standin_backends::Hold("IviIni_GetVisaRefreshNeeded");
    harness::Answer answer;
    auto request = Start([&] { answer = harness::Ask(0); });  // looked: the task is idle
    ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetVisaRefreshNeeded"));
    standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.visaRefreshNeeded = 1; });
    standin_backends::Hold(kCloseVisaList);
    ASSERT_TRUE(catalogue::StartTask(catalogue::VisaTask()));  // another request's run
    ASSERT_TRUE(standin_backends::WaitUntilHeld(kCloseVisaList));
    if (!workerStillInItsLastCall) {
      standin_backends::Release(kCloseVisaList);
      ASSERT_TRUE(harness::WaitFor([] { return !catalogue::VisaTask().IsBusy(); }));
    }
    const size_t walks = standin_backends::Calls(kFirstVisaName).size();
    standin_backends::Release("IviIni_GetVisaRefreshNeeded");
    Finish(request);
    ChangeHandedOut();
    standin_backends::Release(kCloseVisaList);
    ASSERT_TRUE(harness::WaitForIdleTasks());

    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(standin_backends::Calls(kFirstVisaName).size(), walks + 1) << "the change was never read";
  }
}

// Requests that come while the warm-up is in its last call, or just after it, start no
// second warm-up.
TEST(NothingLost, ARequestAsTheWarmUpEndsStartsNoSecondOne) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(QuietLab());
  standin_backends::Hold("IviIni_OpenIniFile");  // the warm-up's last call, its session being open
  ASSERT_EQ(harness::Ask(2).status, 2u);
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_OpenIniFile"));
  for (int request = 0; request < 3; ++request) EXPECT_EQ(harness::Ask(2).status, 2u);
  standin_backends::Release("IviIni_OpenIniFile");
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  for (int request = 0; request < 3; ++request) harness::Ask(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(standin_backends::LoadCount(standin_backends::Library::Configuration), 1);
  EXPECT_EQ(standin_backends::Calls("IviIni_OpenIniFile").size(), 1u) << "a second warm-up opened the store";
}

// A first request past the warm-up that fails part-way: the next request still runs as
// the full one, or starts what the first could not, so that every source fills.
void ExpectEverySourceFillsAfterAFirstRequestThat(const std::function<void()>& fails) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(QuietLab());
  ASSERT_EQ(harness::Ask(2).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  fails();
  harness::Ask(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  for (const char* name : {"DMM10", "PXI1Slot2", "GPIB0::10::INSTR"}) {
    EXPECT_TRUE(ShowsWithinTwoRequests(0, name)) << name << " never filled";
  }
}

TEST(NothingLost, AFirstRequestWhoseRebuildRunsOutOfMemoryLeavesTheFullRefreshToTheNext) {
  ExpectEverySourceFillsAfterAFirstRequestThat(
      [] { standin_backends::ThrowFromCall("IviIni_GetNthLogicalName", 1); });
}

TEST(NothingLost, AFirstRequestWhoseVisaWorkerCannotStartLeavesItToTheNext) {
  // The first request's second worker is the VISA refresh's.
  ExpectEverySourceFillsAfterAFirstRequestThat([] { testing_platform::FailThreadStarts(2); });
}

}  // namespace
