// Fault sweeps: one full request on a small lab, made again and again with one call
// failing each time: every host call of the request in turn, then every back-end call
// of the warm-up and of the first request. Whatever fails, the answer must fit the
// failure, nothing of the host's or of the back-ends' may be left behind or given back
// twice, and the next request without a fault must show the whole list again.
//
// The host sweep runs in one process: a failing host call touches nothing that outlives
// the request but the remembered sessions, which the next answer replaces. A back-end
// failure can change what the process keeps for good (the warm-up runs once, the first
// request is the only one that finds the catalogues empty, a session that could not be
// reopened stays closed), so each back-end sweep runs one process per failing call:
// tests/plugin/CMakeLists.txt makes one test per k and passes k in IVINAMES_SWEEP_CALL.
// Without it the test runs the sweep's baseline and checks that the k's cover every call.
#include "backend/BackendState.h"
#include "catalogue/BackgroundTask.h"
#include "hostbind/HostStatus.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/PlatformShim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#ifndef IVINAMES_SWEPT_WARM_UP_CALLS
#error "the build sets how many back-end calls of the warm-up are swept"
#endif
#ifndef IVINAMES_SWEPT_FIRST_REQUEST_CALLS
#error "the build sets how many back-end calls of the first request are swept"
#endif

namespace {

using Rows = std::vector<std::string>;

constexpr int32_t kHostFailure = 9;  // any failing status but the two with a meaning
constexpr int32_t kBackendFailure = static_cast<int32_t>(0xBFFA4020u);
const KdRawHandle kUntouched = reinterpret_cast<KdRawHandle>(uintptr_t{0x5EE5});
const char* const kVisaWalk = "IviIni_GetNumberOfVisaNames";

// The sample lab with two open sessions: one named like the logical name dmm2, which
// marks it open, and one on no known name, which is appended.
const Rows kFullRows = {"Bench [open]",    "dmm2 [open]",      "DMM10", "PXI1Slot2",
                        "Scope1",          "#-1",              "GPIB0::2::INSTR",
                        "GPIB0::10::INSTR", "#-1",             "#3",    "#2"};
const Rows kSearchingRows = {"Bench [open]", "dmm2 [open]", "DMM10", "PXI1Slot2", "Scope1",
                             "#6", "<Searching for more>#7", "#-1", "#3", "#2"};

// The control: both kinds of name, and a type class that narrows nothing but is read
// and released as a host text.
hostbind::VariantRef Control() {
  static const hostbind::VariantRef control = standin::MakeControlAttributes(0x3000, "Ivi");
  return control;
}

void StartLab() {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"}});
  // The pause of modes 0 and 1 lasts until the modular refresh has ended: the refresh
  // always shows, its calls always come before the VISA refresh's, and no request waits
  // by the clock.
  testing_platform::TakeOverPauses([](uint32_t) {
    harness::WaitFor([] { return !catalogue::ModularInstrumentTask().IsBusy(); });
  });
}

struct Outcome {
  uint32_t status = 0;
  KdRawHandle result = nullptr;
};

Outcome Request(int32_t mode) {
  Outcome outcome;
  outcome.result = kUntouched;
  outcome.status = GetIOControlNames(harness::kApplication, harness::kIvi, nullptr,
                                     &outcome.result, Control().value, mode);
  return outcome;
}

// One full request with the VISA walk parked, so that it always answers with the
// searching row; then the walk is let go and every refresh ends.
Outcome FullRequest() {
  standin_backends::Hold(kVisaWalk);
  const Outcome outcome = Request(1);
  standin_backends::Release(kVisaWalk);
  EXPECT_TRUE(harness::WaitForIdleTasks());
  return outcome;
}

Rows RowsOf(KdRawHandle array) {
  Rows rows;
  for (const auto& row : standin::ReadArray(hostbind::HostHandle{array}).rows) {
    rows.push_back(harness::Describe(row));
  }
  return rows;
}

// Gives an answer's array back as the host does, when there is one.
void GiveBack(const Outcome& outcome) {
  const hostbind::HostHandle array{outcome.result};
  if (outcome.result != kUntouched && standin::IsLive(array)) standin::ReleaseAsHost(array);
}

// The host's view: faults (a handle released twice, a foreign one) and live handles of
// the caller's, but for those whose release the host refused.
std::string HostLeftovers(const std::set<KdRawHandle>& refused = {}) {
  std::string problems = standin::FaultReport();
  for (const hostbind::HostHandle handle : standin::LiveHandles()) {
    if (!refused.contains(handle.raw)) {
      problems += "live handle of " + std::to_string(standin::BlockSize(handle)) + " bytes\n";
    }
  }
  return problems;
}

// The back-ends' view, with every refresh ended: the one session open is the one
// stored; no closed session or list was used again; every VISA list that was opened
// since the log was last cleared was closed once.
std::string BackendLeftovers() {
  std::string problems;
  const uint32_t stored = backend::CurrentModularSession();
  const std::vector<uint32_t> open = standin_backends::OpenSessions();
  if (open != (stored == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{stored})) {
    problems += std::to_string(open.size()) + " sessions open, stored " +
                std::to_string(stored) + "\n";
  }
  int listsOpened = 0;
  int listsClosed = 0;
  for (const standin_backends::Call& call : standin_backends::Calls()) {
    if (call.result == standin_backends::kBadSession || call.result == standin_backends::kBadList) {
      problems += call.entryPoint + " on a closed session or list\n";
    }
    if (call.entryPoint == kVisaWalk && call.result == 0) ++listsOpened;
    if (call.entryPoint == "IviIni_CloseVisaNameList") ++listsClosed;
  }
  if (listsOpened != listsClosed) {
    problems += std::to_string(listsOpened) + " VISA lists opened, " +
                std::to_string(listsClosed) + " closed\n";
  }
  return problems;
}

// The answers that fit one failing host call.
std::set<uint32_t> FittingAnswers(const std::string& function, int32_t status,
                                  bool makesHandle) {
  // A comparison that does not answer 0 says the control is of another type.
  if (function == "PStrCmp") return {hostbind::kAnswerWrongTypeOrMode};
  if (function == "GetIOControlOpenSessionsEx") return {static_cast<uint32_t>(status)};
  const bool outOfMemory = makesHandle || status == hostbind::kHostOutOfMemory;
  return {hostbind::kAnswerDone,
          outOfMemory ? hostbind::kAnswerOutOfMemory : hostbind::kAnswerHostCallFailed};
}

// What the answer left through the result pointer: nothing before the array is made;
// once made it is stored at once (null included), with rows only when the answer is 0.
void CheckResult(const Outcome& outcome, const std::vector<standin::Call>& calls) {
  const auto made = std::find_if(calls.begin(), calls.end(), [](const standin::Call& call) {
    return call.function == "DSNewHClr";
  });
  if (made == calls.end()) {
    EXPECT_EQ(outcome.result, kUntouched) << "result written without an array";
    EXPECT_NE(outcome.status, 0u);
    return;
  }
  ASSERT_TRUE(outcome.status == 0 || outcome.status == 6 || outcome.status == 7)
      << "an array was made, but the answer is " << outcome.status;
  ASSERT_EQ(outcome.result, reinterpret_cast<KdRawHandle>(made->result))
      << "the result is not the array made";
  if (outcome.result == nullptr) {
    EXPECT_EQ(outcome.status, 6u);
    return;
  }
  const standin::ArrayView view = standin::ReadArray(hostbind::HostHandle{outcome.result});
  ASSERT_TRUE(view.exists);
  if (outcome.status != 0) {
    EXPECT_EQ(view.count, 0) << "a failed array has no rows";
    return;
  }
  ASSERT_GE(view.count, 2);
  EXPECT_EQ(view.rows.size(), static_cast<size_t>(view.count));
  EXPECT_EQ(harness::Describe(view.rows.back()), "#2");
}

// Up to the warm-up's end, and the first request with its refreshes ended.
void SettleLab() {
  StartLab();
  ASSERT_EQ(Request(2).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  const Outcome first = Request(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  GiveBack(first);
}

TEST(FaultSweep, EveryHostCallOfAFullRequestFailingInTurn) {
  SettleLab();
  standin::ClearCalls();
  const Outcome clean = FullRequest();
  const std::vector<standin::Call> baseline = standin::Calls();
  ASSERT_EQ(clean.status, 0u);
  ASSERT_EQ(RowsOf(clean.result), kSearchingRows);
  GiveBack(clean);

  std::set<KdRawHandle> refused;  // handles whose release the host failed
  for (size_t k = 1; k <= baseline.size(); ++k) {
    const std::string function = baseline[k - 1].function;
    const auto nth = static_cast<unsigned>(
        std::count_if(baseline.begin(), baseline.begin() + static_cast<ptrdiff_t>(k),
                      [&](const standin::Call& call) { return call.function == function; }));
    const bool makesHandle = function == "DSNewHClr" || function == "DSNewHandle";
    // A status function fails with each of the host's kinds of failing answer: out of
    // memory, attribute absent, and any other.
    const std::vector<int32_t> statuses =
        makesHandle ? std::vector<int32_t>{0}
                    : std::vector<int32_t>{hostbind::kHostOutOfMemory,
                                           hostbind::kHostAttributeAbsent, kHostFailure};
    for (const int32_t status : statuses) {
      SCOPED_TRACE("host call " + std::to_string(k) + " of " + std::to_string(baseline.size()) +
                   ", " + function +
                   (makesHandle ? " making no handle" : " failing with " + std::to_string(status)));
      standin::ClearCalls();
      standin_backends::ClearCalls();
      standin::FailCall(function, status, nth);
      const Outcome outcome = FullRequest();
      const std::vector<standin::Call> calls = standin::Calls();
      ASSERT_GE(calls.size(), k);
      ASSERT_TRUE(calls[k - 1].injected && calls[k - 1].function == function)
          << "the request did not repeat its calls up to the failing one";
      if (function == "DSDisposeHandle") {
        refused.insert(reinterpret_cast<KdRawHandle>(calls[k - 1].arguments.at(0)));
      }

      EXPECT_TRUE(FittingAnswers(function, status, makesHandle).contains(outcome.status))
          << "answer " << outcome.status;
      CheckResult(outcome, calls);
      GiveBack(outcome);
      EXPECT_EQ(HostLeftovers(refused), "");
      EXPECT_EQ(BackendLeftovers(), "");

      const Outcome next = Request(2);
      EXPECT_EQ(next.status, 0u);
      EXPECT_EQ(RowsOf(next.result), kFullRows) << "the next request without a fault";
      GiveBack(next);
      EXPECT_EQ(HostLeftovers(refused), "");
    }
  }
}

// The k of this process's back-end sweep, or 0 for the sweep's baseline.
unsigned SweptCall() {
  const char* k = std::getenv("IVINAMES_SWEEP_CALL");
  return k != nullptr ? static_cast<unsigned>(std::strtoul(k, nullptr, 10)) : 0;
}

enum class Phase { WarmUp, FirstRequest };

// The warm-up and the first request with the k-th back-end call of `phase` failing,
// then the checks and the next requests without a fault.
void SweepBackendCall(Phase phase, size_t sweptCalls) {
  const unsigned k = SweptCall();
  StartLab();
  if (phase == Phase::WarmUp && k != 0) standin_backends::FailAnyCall(kBackendFailure, k);
  const Outcome warming = Request(2);
  EXPECT_EQ(warming.status, 2u);
  EXPECT_EQ(warming.result, kUntouched);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  standin_backends::ClearFailures();

  const size_t firstRequestStart = standin_backends::Calls().size();
  if (phase == Phase::FirstRequest && k != 0) standin_backends::FailAnyCall(kBackendFailure, k);
  const Outcome first = Request(2);  // runs in full, as the first after the warm-up
  ASSERT_TRUE(harness::WaitForIdleTasks());
  standin_backends::ClearFailures();

  const std::vector<standin_backends::Call> all = standin_backends::Calls();
  const auto split = all.begin() + static_cast<ptrdiff_t>(firstRequestStart);
  const std::vector<standin_backends::Call> swept = phase == Phase::WarmUp
                                             ? std::vector<standin_backends::Call>(all.begin(), split)
                                             : std::vector<standin_backends::Call>(split, all.end());
  const char* const phaseName = phase == Phase::WarmUp ? "warm-up" : "first request";
  if (k == 0) {
    EXPECT_LE(swept.size(), sweptCalls)
        << "the " << phaseName << " makes more back-end calls than the sweep covers: raise "
        << "the count in tests/plugin/CMakeLists.txt to " << swept.size();
  } else if (swept.size() < k) {
    GTEST_SKIP() << "the " << phaseName << " makes only " << swept.size() << " back-end calls";
  }
  const std::string failing = k == 0 ? "none" : swept[k - 1].entryPoint;
  SCOPED_TRACE("back-end call " + std::to_string(k) + " of the " + phaseName + " failing: " +
               failing);
  if (k != 0) {
    ASSERT_TRUE(swept[k - 1].injected);
  }

  EXPECT_EQ(first.status, 0u) << "a back-end failure never reaches the host";
  ASSERT_NE(first.result, kUntouched);
  const Rows firstRows = RowsOf(first.result);
  ASSERT_GE(firstRows.size(), 2u);
  EXPECT_EQ(firstRows.back(), "#2");
  GiveBack(first);
  EXPECT_EQ(HostLeftovers(), "");
  EXPECT_EQ(BackendLeftovers(), "");

  // The next requests without a fault: a full one, then the lists as they stand.
  const Outcome full = Request(1);
  EXPECT_EQ(full.status, 0u);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  GiveBack(full);
  const Outcome next = Request(2);
  EXPECT_EQ(next.status, 0u);
  Rows expected = kFullRows;
  if (backend::CurrentModularSession() == 0) {
    // A session that could not be reopened stays closed until a binding opens one, and
    // no refresh runs without it: the devices keep what they held before the first
    // refresh, which is nothing.
    EXPECT_EQ(failing, "zoModInst_OpenInstalledDevicesSession") << "the session was lost";
    std::erase(expected, "PXI1Slot2");
  }
  EXPECT_EQ(RowsOf(next.result), expected) << "the next request without a fault";
  GiveBack(next);
  EXPECT_EQ(HostLeftovers(), "");
  EXPECT_EQ(BackendLeftovers(), "");
}

TEST(FaultSweep, BackendCallOfTheWarmUp) {
  SweepBackendCall(Phase::WarmUp, IVINAMES_SWEPT_WARM_UP_CALLS);
}

TEST(FaultSweep, BackendCallOfTheFirstRequest) {
  SweepBackendCall(Phase::FirstRequest, IVINAMES_SWEPT_FIRST_REQUEST_CALLS);
}

}  // namespace
