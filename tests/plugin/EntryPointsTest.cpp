// The control's right-click items, the local-target check, the release of an
// application reference, and what every export answers when a call inside it throws.
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Neither 0 nor -1, so the tests can tell the clean-up's own answer from a release with nothing
// bound (0) and from one whose clean-up throws (-1).
constexpr int32_t kCleanupStatus = 17;

// The sample lab past the warm-up and the first request, its refreshes done; the
// resource manager's clean-up answers kCleanupStatus.
standin_backends::Scenario SettleLab() {
  // EXPECT rather than ASSERT here and below, because a fatal assertion can only be used in a
  // function that returns void.
  EXPECT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab = harness::SampleLab();
  lab.cleanupStatus = kCleanupStatus;
  standin_backends::SetScenario(lab);
  harness::AskPastWarmUp(2);
  EXPECT_TRUE(harness::WaitForIdleTasks());
  return lab;
}

TEST(MenuItems, GivesTheTwoItemsUnlessTheFlagsRefuseThem) {
  const KdRawHandle untouched = reinterpret_cast<KdRawHandle>(0x5678);
  // Each refused value has bit 0x01 or bit 0x08 set, whatever else is set: 0xF9 has both, 0x101
  // has the lower one. The values of the second loop, 0x00 to 0x100, have neither.
  for (uintptr_t flags : {0x01u, 0x08u, 0x09u, 0xF9u, 0x101u}) {
    SCOPED_TRACE(flags);
    // Starts from a made-up handle instead of null, so that a refusal which wrote even a null
    // would show.
    KdRawHandle result = untouched;
    EXPECT_EQ(GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, flags,
                                           &result),
              0u);
    EXPECT_EQ(result, untouched);
  }
  for (uintptr_t flags : {0x00u, 0x02u, 0x04u, 0x10u, 0x100u}) {
    SCOPED_TRACE(flags);
    KdRawHandle result = nullptr;
    EXPECT_EQ(GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, flags,
                                           &result),
              0u);
    const standin::ArrayView items = standin::ReadArray(hostbind::HostHandle{result});
    ASSERT_TRUE(items.exists);
    EXPECT_EQ(standin::BlockSize(hostbind::HostHandle{result}), 32u);
    EXPECT_EQ(items.count, 2);
    // Fatal, because the next lines index both rows.
    ASSERT_EQ(items.rows.size(), 2u);
    EXPECT_EQ(items.rows[0].Number("id"), 6u);
    EXPECT_EQ(items.rows[1].Number("id"), 7u);
    for (const auto& item : items.rows) {
      EXPECT_EQ(item.Number("f"), 2u);
      EXPECT_FALSE(item.HasText("n")) << "the host knows the items by their identifiers";
    }
  }
  // The missing result pointer outweighs the flags: 0x09 answers 0 when there is somewhere to
  // write, but 1 here.
  for (uintptr_t flags : {0x00u, 0x09u}) {
    EXPECT_EQ(GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, flags,
                                           nullptr),
              1u);
  }
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST(MenuItems, WritesNothingWhenTheArrayCannotBeMade) {
  standin::FailAllocation(1);
  const KdRawHandle untouched = reinterpret_cast<KdRawHandle>(0x5678);
  KdRawHandle result = untouched;
  EXPECT_EQ(GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                         &result),
            6u);
  EXPECT_EQ(result, untouched);
  // No identifier or flag was set on an item, so the failure ended the call before it began to
  // fill the array.
  EXPECT_EQ(standin::CallCount("KdVariantPStrSetUI32Attr"), 0u);
}

TEST(TargetCheck, ServesLocalApplicationsOfTheTwoKinds) {
  struct Row {
    const char* label;
    int32_t kind;
    std::optional<std::string> target;
    uint32_t expected;
  };
  const Row rows[] = {
      {"upper case", 3, "LOCALHOST", 0},      {"mixed case", 18, "LocalHost", 0},
      {"loopback", 3, "127.0.0.1", 0},        {"longer address", 3, "127.0.0.10", 4},
      {"trailing blank", 3, "127.0.0.1 ", 4}, {"with a port", 18, "localhost:3580", 4},
      {"empty target", 3, "", 4},             {"no target text", 3, std::nullopt, 4},
      {"another machine", 3, "labpc7", 4},    {"another kind", 5, "localhost", 4},
  };
  uint32_t reference = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row gets a reference of its own, 101 for the first and 110 for the last, so no row can
    // be answered from what an earlier one set.
    standin::SetApplicationKind(++reference, row.kind);
    standin::SetTarget(reference, row.target);
    standin::ClearCalls();
    EXPECT_EQ(GetInfo(reference, nullptr, nullptr, nullptr, 1), row.expected);
    // The kind is looked at before the target: kind 5 is refused without TargetURL being called,
    // although its target is "localhost". For the two served kinds the target is asked for exactly
    // once.
    const bool servedKind = row.kind == 3 || row.kind == 18;
    EXPECT_EQ(standin::CallCount("TargetURL"), servedKind ? 1u : 0u);
  }
  EXPECT_EQ(standin::FaultReport(), "") << "the target text stays the host's";
}

TEST(TargetCheck, AnswersOnlySelectorOneAndReportsHostFailures) {
  standin::SetApplicationKind(1, 3);
  standin::SetTarget(1, "localhost");
  // Application 1 is one that selector 1 would serve, so the 4 can only come from the selector.
  for (int32_t selector : {0, 2, -1}) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(GetInfo(1, nullptr, nullptr, nullptr, selector), 4u);
  }
  EXPECT_TRUE(standin::Calls().empty()) << "another selector makes no host call";

  // The two arguments switch the first and the second table. One of them is enough to answer; with
  // neither the answer is 7.
  standin::SetInterfaceTables(false, true);
  EXPECT_EQ(GetInfo(1, nullptr, nullptr, nullptr, 1), 0u) << "the second table serves too";
  standin::SetInterfaceTables(false, false);
  EXPECT_EQ(GetInfo(1, nullptr, nullptr, nullptr, 1), 7u);
  // Both tables have to be back before the next cases, which also expect 7 and would otherwise get
  // it for want of a table.
  standin::SetInterfaceTables(true, true);
  // The host's own status does not reach the caller: 55 here and 9 for the target below both come
  // out as 7.
  standin::SetApplicationKind(2, 3, 55);
  EXPECT_EQ(GetInfo(2, nullptr, nullptr, nullptr, 1), 7u) << "the kind cannot be had";
  standin::SetApplicationKind(3, 3);
  standin::SetTarget(3, "localhost", 9);
  EXPECT_EQ(GetInfo(3, nullptr, nullptr, nullptr, 1), 7u) << "the target cannot be had";
}

TEST(Release, BeforeAnyBindingCallsNothing) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  EXPECT_EQ(ReleasingAppRef(), 0);
  EXPECT_EQ(ReleasingAppRef(), 0);
  EXPECT_TRUE(standin_backends::Calls().empty());
  // A release must not load the library merely to clean it up.
  EXPECT_EQ(standin_backends::LoadCount(standin_backends::Library::Configuration), 0);
}

TEST(Release, ClosesWhatIsOpenOnceAndTheNextRequestReopens) {
  const standin_backends::Scenario lab = SettleLab();
  ASSERT_EQ(standin_backends::OpenSessions().size(), 1u);
  // This is the number of store opens so far, not a handle value. Exactly one open means there is
  // exactly one handle for the release to close.
  const uint64_t handle = standin_backends::Calls("IviIni_OpenIniFile").size();
  ASSERT_EQ(handle, 1u);

  standin_backends::ClearCalls();
  EXPECT_EQ(ReleasingAppRef(), kCleanupStatus);
  const auto closes = standin_backends::Calls("IviIni_CloseIniFile");
  ASSERT_EQ(closes.size(), 1u);
  // The handle closed is the one the scenario gave out on opening, which shows that the release
  // closes its own store.
  EXPECT_EQ(closes[0].arguments, (std::vector<uint64_t>{lab.openHandle, 0}));
  EXPECT_EQ(standin_backends::Calls("zoModInst_CloseInstalledDevicesSession").size(), 1u);
  EXPECT_TRUE(standin_backends::OpenSessions().empty());
  EXPECT_EQ(standin_backends::Calls("IviIni_CleanupRsrcMgr").size(), 1u);

  standin_backends::ClearCalls();
  EXPECT_EQ(ReleasingAppRef(), kCleanupStatus);
  // One call in total, and the next line names it as the clean-up. Neither the store nor the
  // session is therefore closed a second time.
  EXPECT_EQ(standin_backends::Calls().size(), 1u) << "the second release only cleans up again";
  EXPECT_EQ(standin_backends::Calls("IviIni_CleanupRsrcMgr").size(), 1u);

  standin_backends::ClearCalls();
  const harness::Answer after = harness::Ask(1);
  EXPECT_EQ(after.status, 0u);
  EXPECT_EQ(standin_backends::Calls("IviIni_OpenIniFile").size(), 1u) << "the store is opened anew";
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 0u)
      << "no modular refresh without a session";
  // Any refresh has to finish first, so that the rows read next are the settled ones.
  ASSERT_TRUE(harness::WaitForIdleTasks());
  EXPECT_EQ(harness::Ask(2).rows,
            (Rows{"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1", "GPIB0::2::INSTR",
                  "GPIB0::10::INSTR", "#-1", "#3", "#2"}))
      << "the catalogues keep their contents";
}

// A call that throws something other than out-of-memory (a lock that cannot be taken)
// inside an export gives that export's failure status, lets nothing escape into the
// caller and leaves nothing locked: the same call without the throw answers as usual.
// The back-end stand-ins' hub throws, under the back-end library's call.
TEST(ExportBoundary, AThrowingCallGivesTheExportsFailureStatus) {
  // Leaves a store and a session open, which the two release rows need in order to have something
  // to close.
  SettleLab();
  int32_t count = 0;
  uint8_t changed = 0;
  char name[256] = {};
  struct Row {
    const char* label;
    const char* throwingCall;
    // A 64-bit result holds both the unsigned request statuses and the signed -1 of the other
    // exports without changing either.
    std::function<int64_t()> call;
    int64_t failed;  // the status with the throw
    int64_t usual;   // and without it
  };
  // The releases come last: each gives back what the rows before use.
  const Row rows[] = {
      {"a request", "IviIni_GetRsrcMgr", [] { return harness::Ask(2).status; }, 6, 0},
      {"a request holding the store's lock", "IviIni_ConfigurationChanged",
       [] { return harness::Ask(0).status; }, 6, 0},
      {"a store query", "IviIni_GetNumberOfLogicalNames",
       [&] { return IviIni_GetNumberOfLogicalNames(nullptr, &count); }, -1, 0},
      {"a device query holding the session", "zoModInst_GetInstalledDeviceAttributeViString",
       [&] { return IviIni_GetModularInstrumentName(nullptr, 0, name); }, -1, 0},
      {"the change query", "zoModInst_IsConfigurationCurrent",
       [&] { return IviIni_ConfigurationChanged(nullptr, &changed); }, -1, 0},
      // A step that cannot be done does not keep the clean-up from being done.
      {"a release whose store close throws", "IviIni_CloseIniFile",
       [] { return ReleasingAppRef(); }, kCleanupStatus, kCleanupStatus},
      {"a release whose clean-up throws", "IviIni_CleanupRsrcMgr",
       [] { return ReleasingAppRef(); }, -1, kCleanupStatus},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Only one call is made to throw, so the second run of the same row goes through untouched.
    standin_backends::ThrowFromCall(row.throwingCall, 1);
    int64_t status = 0;
    EXPECT_NO_THROW(status = row.call());
    EXPECT_EQ(status, row.failed);
    // The statuses alone cannot prove the throw: the release whose store close throws answers 17
    // both times. The latest recorded call of that name has to be the one that threw.
    ASSERT_TRUE(standin_backends::Calls(row.throwingCall).back().threw) << "the throw never came";
    // A lock left held by the first run would keep this one from answering as usual.
    EXPECT_NO_THROW(status = row.call());
    EXPECT_EQ(status, row.usual);
    // Workers started by this row must end before the next throw is set up, or one of them could
    // run into it in place of the row's own call.
    ASSERT_TRUE(harness::WaitForIdleTasks());
  }
}

}  // namespace
