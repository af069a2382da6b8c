// The interleavings in which another thread changes what a request, a refresh or an
// export is using between two of its calls. The other thread is held at a gate in the
// stand-in libraries or the stand-in host; a step that must wait is shown to wait by a
// gate that it must not reach while the first thread is held.
#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/OpenSessionMerge.h"
#include "tests/backend/BackendTestSupport.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using backend_tests::Finish;
using backend_tests::Start;
using catalogue::NameEntry;

constexpr char kReadAttribute[] = "zoModInst_GetInstalledDeviceAttributeViString";
constexpr char kCloseSession[] = "zoModInst_CloseInstalledDevicesSession";

std::vector<std::string> Names(const std::vector<NameEntry>& entries) {
  std::vector<std::string> names;
  for (const NameEntry& entry : entries) names.push_back(entry.name);
  return names;
}

standin_backends::Scenario TwoDevices() {
  standin_backends::Scenario lab;
  lab.devices = {{.name = {.text = "PXI1Slot2"}, .deviceClass = {.text = "DMM"}, .prefix = {.text = "zoDmm"}},
                 {.name = {.text = "PXI1Slot10"}, .deviceClass = {.text = "Scope"}, .prefix = {.text = "zoScope"}}};
  return lab;
}

// No back-end call answered that its session or list was not open.
void ExpectNoCallOnAClosedSession() {
  for (const standin_backends::Call& call : standin_backends::Calls(standin_backends::Library::Modular)) {
    EXPECT_NE(call.result, standin_backends::kBadSession) << call.entryPoint << " on a closed session";
  }
}

// The three ways a host program closes or replaces the shared session while the
// modular-instrument walk reads devices through it. The closer does not wait; the
// session is closed only as the walk, which stops at its next device, lets go of it; the
// catalogue keeps the old list, and no device is read on a closed session.
TEST(Interleaving, ASessionClosedUnderTheWalkIsClosedByTheWalkAsItStops) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  char scratch[256] = {};
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, scratch), 0);  // binds, opens
  const std::vector<std::string> old = {"Old"};

  const struct {
    const char* closer;
    std::function<void()> close;
  } rows[] = {
      {"ReleasingAppRef", [] { ReleasingAppRef(); }},
      {"IviIni_CloseIniFile", [] { IviIni_CloseIniFile(nullptr, 0); }},
      {"IviIni_GetNumberOfModularInstruments",
       [] {
         int32_t count = 0;
         IviIni_GetNumberOfModularInstruments(nullptr, &count);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.closer);
    backend::OpenModularSessionIfNone();
    catalogue::ModularInstrumentCatalogue().Replace({NameEntry("Old", "", "")});
    standin_backends::ClearCalls();

    standin_backends::Hold(kReadAttribute);
    auto walk = Start([] { catalogue::RefreshModularInstruments(); });
    ASSERT_TRUE(standin_backends::WaitUntilHeld(kReadAttribute));
    standin_backends::Hold(kCloseSession);
    auto closer = Start(row.close);
    Finish(closer);  // while the walk is still held in its reading
    EXPECT_EQ(standin_backends::HeldCalls(kCloseSession), 0) << "closed while a device was being read";
    standin_backends::Release(kReadAttribute);
    EXPECT_TRUE(standin_backends::WaitUntilHeld(kCloseSession));
    standin_backends::Release(kCloseSession);
    Finish(walk);

    ExpectNoCallOnAClosedSession();
    EXPECT_EQ(Names(catalogue_test::Entries(catalogue::ModularInstrumentCatalogue())), old);
  }
}

// A device export's probe and fill go through one session: a refresh that replaces the
// session meanwhile does not wait for the export, and the old session is closed only
// as the export lets go of it.
TEST(Interleaving, ADeviceExportReadsThroughASessionThatStaysOpen) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  char scratch[256] = {};
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, scratch), 0);
  const uint32_t old = backend::CurrentModularSession();

  standin_backends::Hold(kReadAttribute);
  char name[256] = {};
  int32_t status = -1;
  auto read = Start([&] { status = IviIni_GetModularInstrumentName(nullptr, 1, name); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kReadAttribute));  // at the probe
  auto refresh = Start([] { catalogue::RefreshModularInstruments(); });
  // The refresh opens its new session and reads through it, beside the export.
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kReadAttribute, 2));
  EXPECT_TRUE(standin_backends::Calls(kCloseSession).empty()) << "closed between the probe and the fill";
  standin_backends::Release(kReadAttribute);
  Finish(read);
  Finish(refresh);

  EXPECT_EQ(status, 0);
  EXPECT_STREQ(name, "PXI1Slot10");
  ExpectNoCallOnAClosedSession();
  const auto closes = standin_backends::Calls(kCloseSession);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].arguments[0], old);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{backend::CurrentModularSession()});
}

// While a refresh reads the devices, the catalogue still holds the whole old list; the
// new one appears whole at the end.
TEST(Interleaving, ARefreshShowsNothingOfItsListBeforeItEnds) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  char scratch[256] = {};
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, scratch), 0);
  catalogue::ModularInstrumentCatalogue().Replace(
      {NameEntry("OldA", "", ""), NameEntry("OldB", "", "")});

  standin_backends::Hold(kReadAttribute);
  auto walk = Start([] { catalogue::RefreshModularInstruments(); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kReadAttribute));
  EXPECT_EQ(Names(catalogue_test::Entries(catalogue::ModularInstrumentCatalogue())),
            (std::vector<std::string>{"OldA", "OldB"}));
  standin_backends::Release(kReadAttribute);
  Finish(walk);
  EXPECT_EQ(Names(catalogue_test::Entries(catalogue::ModularInstrumentCatalogue())),
            (std::vector<std::string>{"PXI1Slot2", "PXI1Slot10"}));
}

// The classed sessions one merge (on no device or VISA list) shows, the others dropped.
std::vector<std::string> MergedNames(uint32_t applicationReference,
                                     hostbind::VariantRef attributes) {
  catalogue::NameEntryList classed;
  catalogue::ResourceEntryList resource;
  EXPECT_EQ(catalogue_test::MergeOpenSessions(applicationReference, {}, {}, &classed, &resource,
                                              attributes),
            0u);
  return Names(classed);
}

// Of two merges that overlap, the answer to the query that began last is remembered: an
// older answer that comes back after a newer one serves its own merge only, so the host's
// next "nothing changed" shows the newer sessions, not a session that has closed since.
// The older merge still shows the sessions of its own answer, not the newer ones
// remembered meanwhile.
TEST(Interleaving, AnOlderHostAnswerThatComesBackLastIsNotRemembered) {
  standin::Reset();
  // VISA names only: the merge then reads no type class, and its only text reads are the
  // sessions' own; a session on a name in no source is shown all the same.
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x2000, std::nullopt);
  standin::SetOpenSessions({{.name = "Closed", .baseName = "nowhere"}});
  standin::Hold("KdVariantPStrGetStringAttr");  // the older merge has its answer
  std::vector<std::string> older;
  auto merge = Start([&] { older = MergedNames(7, attributes); });
  ASSERT_TRUE(standin::WaitUntilHeld("KdVariantPStrGetStringAttr"));
  standin::SetOpenSessions({});  // the session closes
  EXPECT_EQ(MergedNames(8, attributes), std::vector<std::string>{});
  standin::Release("KdVariantPStrGetStringAttr");
  Finish(merge);
  EXPECT_EQ(older, std::vector<std::string>{"Closed"});

  standin::SetNoOpenSessionList(1);  // nothing changed since the host's last answer
  EXPECT_EQ(MergedNames(9, attributes), std::vector<std::string>{})
      << "the older answer was remembered";
}

// While the first request past the warm-up rebuilds the logical names, another request
// answers as during the warm-up and leaves the result alone; then both answer in full.
TEST(Interleaving, WhileTheFirstFullRequestRebuildsOthersAnswerTwo) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  ASSERT_EQ(harness::Ask(2).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));

  standin_backends::Hold("IviIni_GetNthLogicalName");
  harness::Answer first;
  auto a = Start([&] { first = harness::Ask(2); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetNthLogicalName"));
  KdRawHandle untouched = reinterpret_cast<KdRawHandle>(uintptr_t{0x5EED});
  EXPECT_EQ(GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &untouched,
                              standin::MakeControlAttributes(0x3000, std::nullopt).value, 2),
            2u);
  EXPECT_EQ(untouched, reinterpret_cast<KdRawHandle>(uintptr_t{0x5EED}));
  standin_backends::Release("IviIni_GetNthLogicalName");
  Finish(a);

  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(std::count(first.rows.begin(), first.rows.end(), "DMM10"), 1);
  const harness::Answer later = harness::Ask(2);
  EXPECT_EQ(later.status, 0u);
  EXPECT_EQ(std::count(later.rows.begin(), later.rows.end(), "DMM10"), 1);
  EXPECT_TRUE(harness::WaitForIdleTasks());  // no worker left writing as the program ends
}

// The warm-up that has run is never started again, also by a start that looked at it
// while it was still running.
TEST(Interleaving, AFinishedWarmUpIsNeverStartedAgain) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  ASSERT_EQ(harness::Ask(2).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  const size_t opens = standin_backends::Calls("IviIni_OpenIniFile").size();
  catalogue::BackgroundTask& warmUp = catalogue::WarmUpTask();
  EXPECT_FALSE(catalogue::StartWarmUp());
  EXPECT_FALSE(warmUp.IsBusy());
  ReleasingAppRef();  // a second warm-up would open the store again
  EXPECT_FALSE(catalogue::StartWarmUp());
  EXPECT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(standin_backends::Calls("IviIni_OpenIniFile").size(), opens);
}

// A release during the VISA walk does not wait for the call in progress and answers 0:
// the clean-up runs as the walk lets go, after the walk, stopping, has closed its list
// while the manager still stood. The old catalogue stays.
TEST(Interleaving, ACleanedUpResourceManagerEndsTheWalkWhichClosesItsListFirst) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab;
  lab.visaNames = {"ASRL1::INSTR", "ASRL2::INSTR", "ASRL3::INSTR"};
  lab.cleanupStatus = 0x0C1E;
  standin_backends::SetScenario(lab);
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);
  catalogue::VisaResourceCatalogue().Replace({catalogue::ResourceEntry("Old")});

  standin_backends::Hold("IviIni_GetNextVisaName");
  auto walk = Start([] { catalogue::RefreshVisaNames(); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetNextVisaName"));
  EXPECT_EQ(ReleasingAppRef(), 0);  // returns while the walk is still held
  EXPECT_TRUE(standin_backends::Calls("IviIni_CleanupRsrcMgr").empty())
      << "cleaned up while a VISA call was in progress";
  standin_backends::Release("IviIni_GetNextVisaName");
  Finish(walk);

  std::vector<std::string> calls;
  for (const standin_backends::Call& call : standin_backends::Calls(standin_backends::Library::Visa)) calls.push_back(call.entryPoint);
  EXPECT_EQ(calls, (std::vector<std::string>{"IviIni_GetNumberOfVisaNames", "IviIni_GetNextVisaName",
                                             "IviIni_CloseVisaNameList", "IviIni_CleanupRsrcMgr"}));
  std::vector<std::string> now;
  for (const auto& entry : catalogue_test::Entries(catalogue::VisaResourceCatalogue()))
    now.push_back(entry.name);
  EXPECT_EQ(now, std::vector<std::string>{"Old"});
  // With nothing in progress, the clean-up runs at once and its status is the answer.
  EXPECT_EQ(ReleasingAppRef(), 0x0C1E);
}

// Two releases overlap while the first one's clean-up is inside the library: the second
// answers 0 at once and its clean-up runs after the first, never beside it.
TEST(Interleaving, OverlappingReleasesCleanUpOneAfterTheOther) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab;
  lab.cleanupStatus = 0x0C1E;
  standin_backends::SetScenario(lab);
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);

  standin_backends::Hold("IviIni_CleanupRsrcMgr");
  auto first = Start([] { EXPECT_EQ(ReleasingAppRef(), 0x0C1E); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_CleanupRsrcMgr"));
  auto second = Start([] { EXPECT_EQ(ReleasingAppRef(), 0) << "left to the clean-up under way"; });
  Finish(second);  // while the first clean-up is still held
  EXPECT_EQ(standin_backends::HeldCalls("IviIni_CleanupRsrcMgr"), 1) << "two clean-ups at once";
  standin_backends::Release("IviIni_CleanupRsrcMgr");
  Finish(first);

  EXPECT_EQ(standin_backends::Calls("IviIni_CleanupRsrcMgr").size(), 2u);
  EXPECT_EQ(standin_backends::CallFaults(), std::vector<std::string>{});
}

// A release while a program's own VISA call is in progress: the release answers at once
// and the clean-up runs as that call ends, not under it.
TEST(Interleaving, AReleaseLeavesTheCleanUpToAProgramsVisaCallInProgress) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab;
  lab.visaNames = {"ASRL1::INSTR"};
  standin_backends::SetScenario(lab);
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);

  standin_backends::Hold("IviIni_GetNumberOfVisaNames");
  auto program = Start([] {
    int32_t count = 0;
    char first[256] = {};
    uint32_t list = 0;
    EXPECT_EQ(IviIni_GetNumberOfVisaNames(&count, first, &list), 0);
  });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetNumberOfVisaNames"));
  EXPECT_EQ(ReleasingAppRef(), 0);
  EXPECT_TRUE(standin_backends::Calls("IviIni_CleanupRsrcMgr").empty());
  standin_backends::Release("IviIni_GetNumberOfVisaNames");
  Finish(program);
  EXPECT_EQ(standin_backends::Calls("IviIni_CleanupRsrcMgr").size(), 1u);
  EXPECT_EQ(standin_backends::CallFaults(), std::vector<std::string>{});
}

// A mode-0 request that takes the library's "refresh needed" while a VISA run is under
// way has that run go once more, so the change is read by a run that starts after it.
TEST(Interleaving, AVisaChangeTakenWhileARunIsUnderWayIsRead) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.visaRefreshNeeded = 1; });

  standin_backends::Hold("IviIni_GetVisaRefreshNeeded");
  harness::Answer answer;
  auto request = Start([&] { answer = harness::Ask(0); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetVisaRefreshNeeded"));
  standin_backends::Hold("IviIni_GetNumberOfVisaNames");
  ASSERT_TRUE(catalogue::StartTask(catalogue::VisaTask()));  // another request's run
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetNumberOfVisaNames"));
  const size_t walks = standin_backends::Calls("IviIni_GetNumberOfVisaNames").size();
  standin_backends::Release("IviIni_GetVisaRefreshNeeded");
  Finish(request);
  standin_backends::Release("IviIni_GetNumberOfVisaNames");
  ASSERT_TRUE(harness::WaitForIdleTasks());

  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(standin_backends::Calls("IviIni_GetNumberOfVisaNames").size(), walks + 1)
      << "the change was never read";
}

// A catalogue replaced while a request still writes its rows: the request finishes on
// the list it took (which stays alive until it is done: the sanitizer builds would see
// a read of a freed list), and the next request sees the new one.
TEST(Interleaving, ARequestFinishesOnTheCatalogueItTookWhenItIsReplaced) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  catalogue::LogicalNameCatalogue().Replace({NameEntry("OldName", "IviDmm", "acme5")});

  standin::Hold("DSNewHClr");  // the request has made its rows and builds the array
  harness::Answer during;
  auto request = Start([&] { during = harness::Ask(2); });
  ASSERT_TRUE(standin::WaitUntilHeld("DSNewHClr"));
  catalogue::LogicalNameCatalogue().Replace({NameEntry("NewName", "IviDmm", "acme5")});
  standin::Release("DSNewHClr");
  Finish(request);

  EXPECT_EQ(during.status, 0u);
  EXPECT_EQ(std::count(during.rows.begin(), during.rows.end(), "OldName"), 1);
  EXPECT_EQ(std::count(during.rows.begin(), during.rows.end(), "NewName"), 0);
  const harness::Answer after = harness::Ask(2);
  EXPECT_EQ(std::count(after.rows.begin(), after.rows.end(), "NewName"), 1);
  EXPECT_EQ(std::count(after.rows.begin(), after.rows.end(), "OldName"), 0);
}

}  // namespace
