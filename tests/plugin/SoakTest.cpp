// A soak: a few thousand name-list requests in mixed modes, with refreshes of every
// source forced now and then, must not make the process grow. Its private memory after
// the run stays within a small bound of what it was after the first few hundred
// requests, by which time every cache and pool has reached its working size.
//
// Private memory moves by up to a megabyte from one moment to the next under Wine (the
// stacks of workers that have just ended are given back late, the heap commits and
// decommits in large steps), so each end of the run is read at several checkpoints and
// its lowest figure counts: a leak raises that floor. The C heap's bytes in use move
// only with the program's own blocks, so they are held to a much smaller bound at the
// same checkpoints.
//
// The test's own records would grow with every call, so they are dropped at each
// checkpoint: the stand-ins' call logs, and the stand-in host's whole state (which keeps
// a record of every handle ever made, to tell a second release from a new handle), with
// the control and the open sessions set up again.
#include "catalogue/BackgroundTask.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/LiveHeap.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRequests = 5000;
constexpr int kCheckpointEvery = 100;       // requests between two drops of the records
constexpr size_t kSettlingCheckpoints = 3;  // the measurement starts after these
constexpr size_t kCheckpointsRead = 10;     // read at each end of the run
constexpr int kForcedRefreshEvery = 40;
constexpr auto kTimeLimit = std::chrono::seconds(10);
// About 200 bytes a request over the measured requests, above the floor's own wander.
constexpr size_t kPrivateGrowthBound = 1024 * 1024;
// A few bytes a request: one entry or host text left behind a request shows at once.
constexpr int64_t kHeapGrowthBound = 16 * 1024;

// The process's committed private memory. Windows gives it as PrivateUsage and, the
// same figure, as PagefileUsage (the commit charge); Wine leaves PrivateUsage 0 and
// fills in only the second.
size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

// Drops the stand-ins' records and sets the stand-in host up again: its open sessions,
// and the control, which is returned.
hostbind::VariantRef StartHostAnew() {
  standin_backends::ClearCalls();
  standin::Reset();
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"},
                            {.name = "myGpib", .baseName = "GPIB0::2::INSTR"}});
  return standin::MakeControlAttributes(0x3000, "IviDmm");
}

// Every source reports a change, or none does.
void ForceRefreshes(bool force) {
  standin_backends::ChangeScenario([&](standin_backends::Scenario& lab) {
    lab.configurationChanged = force ? 1 : 0;
    lab.configurationCurrent = force ? 0 : 1;
    lab.visaRefreshNeeded = force ? 1 : 0;
  });
  if (force) testing_clock::AdvanceCalendarSeconds(21);
}

// Mostly the host's usual redraws (mode 2) and drop-downs (mode 0), now and then a
// refresh asked for (mode 1).
int32_t ModeOf(int request) {
  if (request % 10 == 0) return 1;
  return request % 2 == 0 ? 0 : 2;
}

TEST(Soak, ThousandsOfRequestsLeaveThePrivateMemoryAsItWas) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  // The pause of modes 0 and 1 lasts until the modular refresh ends, not 100 ms.
  testing_platform::TakeOverPauses([](uint32_t) {
    harness::WaitFor([] { return !catalogue::ModularInstrumentTask().IsBusy(); });
  });
  hostbind::VariantRef control = StartHostAnew();
  ASSERT_EQ(harness::Ask(2, control).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));

  // At each checkpoint, with every refresh ended and the records dropped: private bytes,
  // and heap bytes in use.
  std::vector<size_t> checkpoints;
  std::vector<int64_t> heap;
  auto checkpoint = [&] {
    ASSERT_TRUE(harness::WaitForIdleTasks());
    control = StartHostAnew();
    checkpoints.push_back(PrivateBytes());
    heap.push_back(testing_support::LiveHeapBytes());
  };
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int made = 0;
  int answered = 0;
  for (; made < kRequests && std::chrono::steady_clock::now() < deadline; ++made) {
    if (made % kForcedRefreshEvery == 0) ForceRefreshes(true);
    if (made % kForcedRefreshEvery == 1) ForceRefreshes(false);
    if (made % kCheckpointEvery == 0) checkpoint();
    const harness::Answer answer = harness::Ask(ModeOf(made), control);
    if (answer.status == 0) ++answered;
    if (answer.array != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{answer.array});
  }
  checkpoint();

  EXPECT_EQ(answered, made) << "every request answers 0";
  ASSERT_GE(checkpoints.size(), kSettlingCheckpoints + 3 * kCheckpointsRead)
      << "too few requests in the time allowed: " << made;
  const auto start = checkpoints.begin() + kSettlingCheckpoints;
  const size_t settled = *std::min_element(start, start + kCheckpointsRead);
  const size_t last = *std::min_element(checkpoints.end() - kCheckpointsRead, checkpoints.end());
  ASSERT_NE(settled, 0u) << "no memory figure";
  EXPECT_LE(last, settled + kPrivateGrowthBound)
      << "private memory grew by " << (last - settled) / 1024 << " KiB over " << made
      << " requests";
  const int64_t heapSettled = heap[kSettlingCheckpoints];
  EXPECT_LE(heap.back(), heapSettled + kHeapGrowthBound)
      << "the heap's bytes in use grew by " << heap.back() - heapSettled << " over " << made
      << " requests";
  std::printf("%d requests; after the first %d and at the end: private memory %zu and %zu "
              "KiB, heap in use %lld and %lld bytes\n",
              made, static_cast<int>(kSettlingCheckpoints) * kCheckpointEvery, settled / 1024,
              last / 1024, static_cast<long long>(heapSettled),
              static_cast<long long>(heap.back()));
}

}  // namespace
