// Name-list requests from several host threads at once, in every mode, beside the
// exported queries and the release of the application reference, while the refresh
// workers are parked in slow back-end libraries and the host now and then fails a call.
// Bounded in requests and in time: a hang ends the program with a message.
#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "tests/fakes/FakeBackends.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/StartLine.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRequesters = 3;
constexpr int kRequestsPerThread = 120;
constexpr int kQueryRounds = 80;
constexpr int kReleaseRounds = 80;
constexpr int32_t kModes[] = {0, 1, 2, 3, -1};
constexpr uint32_t kSessionStatus = 42;  // what the failing open-session query answers
const std::set<uint32_t> kAllowedStatuses = {0, 2, 5, 6, 7, kSessionStatus};
constexpr auto kHangLimit = std::chrono::seconds(30);
constexpr auto kParkedFor = std::chrono::milliseconds(50);

// Where the workers are parked in turn: the modular-instrument enumeration and the VISA
// walk. Host threads' queries that reach these gates wait there too.
const char* const kSlowCalls[] = {"zoModInst_GetInstalledDeviceAttributeViString",
                                  "IviIni_GetNumberOfVisaNames"};

// Counts finished requests, so that a parked worker stays parked while requests go by.
class Progress {
 public:
  void Advance() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++done_;
    }
    changed_.notify_all();
  }
  // Waits until `more` requests have finished from now, or `timeout`.
  void WaitForMore(int more, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    const int target = done_ + more;
    changed_.wait_for(hold, timeout, [&] { return done_ >= target; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int done_ = 0;
};

using testing_support::StartLine;

// What one requesting thread saw; read by the test thread after the thread has ended.
struct Tally {
  std::atomic<int> made{0};  // requests made so far; read while the thread runs
  std::vector<std::string> problems;
  int answered = 0;   // status 0
  int searching = 0;  // answers with the searching row: a refresh was running
};

// Checks one answer as the host would read it, then gives the array back as the host
// does. Every array is the host's once stored, whatever the status.
void Inspect(uint32_t status, KdRawHandle array, int32_t mode, Tally* tally) {
  const std::string where = "mode " + std::to_string(mode) + " status " + std::to_string(status);
  if (!kAllowedStatuses.contains(status)) tally->problems.push_back(where + ": not allowed");
  if (array == nullptr) {
    if (status == 0) tally->problems.push_back(where + ": no array");
    return;
  }
  if (status != 0 && status != 6 && status != 7) {
    tally->problems.push_back(where + ": wrote the result");
  }
  const hostbind::HostHandle handle{array};
  const standin::ArrayView view = standin::ReadArray(handle);
  if (!view.exists) {
    tally->problems.push_back(where + ": result is no live array");
    return;
  }
  if (status != 0) {
    if (view.count != 0) tally->problems.push_back(where + ": failed array has rows");
  } else if (view.count < 2 || static_cast<size_t>(view.count) > view.slotCapacity ||
             view.rows.size() != static_cast<size_t>(view.count)) {
    tally->problems.push_back(where + ": count " + std::to_string(view.count) + " of " +
                              std::to_string(view.slotCapacity) + " slots");
  } else {
    ++tally->answered;
    std::vector<std::string> rows;
    for (const auto& row : view.rows) rows.push_back(harness::Describe(row));
    const bool unlabelled = std::any_of(view.rows.begin(), view.rows.end(), [](const auto& row) {
      return !row.Text("n") && !row.Number("id");
    });
    if (unlabelled || rows[rows.size() - 2] != "#3" || rows.back() != "#2") {
      std::string shown;
      for (const auto& row : rows) shown += " | " + row;
      tally->problems.push_back(where + ": rows" + shown);
    }
    const auto searching = std::find(rows.begin(), rows.end(), "<Searching for more>#7");
    if (searching != rows.end()) {
      ++tally->searching;
      if (searching == rows.begin() || *(searching - 1) != "#6") {
        tally->problems.push_back(where + ": searching row without its separator");
      }
    }
  }
  standin::ReleaseAsHost(handle);
}

void Request(int32_t mode, hostbind::VariantRef attributes, Tally* tally) {
  KdRawHandle array = nullptr;
  ++tally->made;
  const uint32_t status = GetIOControlNames(harness::kApplication, harness::kIvi, nullptr,
                                            &array, attributes.value, mode);
  Inspect(status, array, mode, tally);
}

// The exported queries as a host program calls them, each with its own handle or list.
void QueryRound() {
  int32_t count = 0;
  IviIni_GetNumberOfModularInstruments(nullptr, &count);
  IviConfigHandle handle = nullptr;
  if (IviIni_OpenIniFile(nullptr, &handle) == 0) IviIni_CloseIniFile(handle, 0);
  char first[256] = {};
  uint32_t list = 0;
  if (IviIni_GetNumberOfVisaNames(&count, first, &list) == 0) IviIni_CloseVisaNameList(list);
  char name[256] = {};
  IviIni_GetModularInstrumentName(nullptr, 0, name);  // opens a session when none is
}

// A failure the host injects now and then: a failing open-session query (passed on),
// a failing allocation (6), a failing name write (7; where the build goes on without
// it, at the searching row, that row is still marked, so every row of an answer of 0
// stays named or marked).
void InjectHostFailure(int cycle) {
  switch (cycle % 4) {
    case 1: standin::FailCall("GetIOControlOpenSessionsEx", kSessionStatus, 2); break;
    case 2: standin::FailAllocation(3); break;
    case 3: standin::FailCall("KdVariantPStrSetStringAttr", 9, 4); break;
    default: break;
  }
}

TEST(RequestConcurrency, RequestsQueriesAndReleasesAtOnceStayWellFormed) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  fakes::Scenario lab = harness::SampleLab();
  // Mode 0 finds a change everywhere, so that it starts refreshes as mode 1 does.
  lab.configurationChanged = 1;
  lab.configurationCurrent = 0;
  lab.visaRefreshNeeded = 1;
  fakes::SetScenario(lab);
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"},
                            {.name = "myGpib", .baseName = "GPIB0::2::INSTR"}});
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, "IviDmm");

  Progress progress;
  std::atomic<int> requestersLeft{kRequesters};
  std::vector<Tally> tallies(kRequesters);
  std::vector<int32_t> releaseStatuses;
  StartLine start;
  std::vector<std::future<void>> threads;
  for (int t = 0; t < kRequesters; ++t) {
    threads.push_back(std::async(std::launch::async, [&, t] {
      start.Wait();
      // All at once into the warm-up, then all at once out of it.
      Request(t, attributes, &tallies[t]);
      harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); });
      for (int i = 0; i < kRequestsPerThread; ++i) {
        Request(kModes[(i + t) % std::size(kModes)], attributes, &tallies[t]);
        progress.Advance();
      }
      --requestersLeft;
    }));
  }
  threads.push_back(std::async(std::launch::async, [&] {
    start.Wait();
    for (int i = 0; i < kQueryRounds && requestersLeft > 0; ++i) QueryRound();
  }));
  threads.push_back(std::async(std::launch::async, [&] {
    start.Wait();
    for (int i = 0; i < kReleaseRounds && requestersLeft > 0; ++i) {
      releaseStatuses.push_back(ReleasingAppRef());
      progress.WaitForMore(2, kParkedFor);
    }
  }));

  start.Open();

  // This thread parks the workers: one slow call at a time is held while requests go by.
  const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
  for (int cycle = 0; requestersLeft > 0 && std::chrono::steady_clock::now() < giveUp; ++cycle) {
    const char* slow = kSlowCalls[cycle % std::size(kSlowCalls)];
    fakes::Hold(slow);
    if (fakes::WaitUntilHeld(slow, 1, kParkedFor)) progress.WaitForMore(kRequesters, kParkedFor);
    fakes::Release(slow);
    InjectHostFailure(cycle);
    testing_clock::AdvanceCalendarSeconds(21);  // the modular refresh may start again
    progress.WaitForMore(1, kParkedFor);
  }
  for (size_t t = 0; t < threads.size(); ++t) {
    if (threads[t].wait_until(giveUp) != std::future_status::ready) {
      // The threads cannot be joined: say where they are and end.
      std::fprintf(stderr, "hang: thread %zu did not finish; requests made:", t);
      for (const Tally& tally : tallies) std::fprintf(stderr, " %d", tally.made.load());
      std::fprintf(stderr, "; back-end calls in progress:\n");
      for (const fakes::Call& call : fakes::Calls()) {
        if (!call.result) std::fprintf(stderr, "  %s\n", call.entryPoint.c_str());
      }
      std::fflush(nullptr);
      std::_Exit(4);
    }
  }
  ASSERT_TRUE(harness::WaitForIdleTasks());

  for (int t = 0; t < kRequesters; ++t) {
    SCOPED_TRACE("requester " + std::to_string(t));
    EXPECT_TRUE(tallies[t].problems.empty()) << ::testing::PrintToString(tallies[t].problems);
    EXPECT_GT(tallies[t].answered, 0);
  }
  int searching = 0;
  for (const Tally& tally : tallies) searching += tally.searching;
  EXPECT_GT(searching, 0) << "no request met a running refresh";
  for (int32_t status : releaseStatuses) EXPECT_EQ(status, 0);

  // Settled: one more answer, well formed, and then nothing of the host's is left. Each
  // injected failure strikes once; those still pending strike the first few requests.
  Tally last;
  for (int attempt = 0; attempt < 8 && last.answered == 0; ++attempt) {
    Request(2, attributes, &last);
  }
  EXPECT_EQ(last.answered, 1);
  EXPECT_TRUE(last.problems.empty()) << ::testing::PrintToString(last.problems);
  EXPECT_EQ(standin::FaultReport(), "") << "a handle released twice or not ours";
  EXPECT_TRUE(standin::LiveHandles().empty()) << standin::LiveHandles().size() << " leaked";

  // Every session closed once, and the one stored (if any) still open.
  for (const fakes::Call& close : fakes::Calls("zoModInst_CloseInstalledDevicesSession")) {
    EXPECT_NE(close.result, fakes::kBadSession) << "session closed twice";
  }
  const uint32_t stored = backend::Backend().modInstSession.load();
  EXPECT_EQ(fakes::OpenSessions(), stored == 0 ? std::vector<uint32_t>{}
                                               : std::vector<uint32_t>{stored});
  EXPECT_EQ(fakes::LoadCount(fakes::Library::Configuration), 1);
}

}  // namespace
