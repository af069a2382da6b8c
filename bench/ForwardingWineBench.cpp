// The forwarding benchmark of ForwardingBench.cpp for the Windows build under Wine,
// where Google Benchmark is not at hand: a forwarded PStrCmp with its slot filled
// against a direct call through a function pointer, on one thread and on eight at once,
// with the host module found by search and named first. Each run starts its threads at
// a gate and times from the opening of the gate until the last has finished; the cost
// of a call on each thread is that time divided by the calls one thread makes.
#include "bench/ForwardedKeys.h"
#include "bench/MedianTiming.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostSettings.h"
#include "platform/Platform.h"
#include "tools/host/ExportTable.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

enum class Path { kDirect, kForwarded };

struct Case {
  const char* name;
  Path path;
  bool named;
  int threads;
  int64_t calls;  // per thread and run
};

// The calls one thread makes; the sum keeps them from being optimised away, and is
// written to the thread's own result once, at the end.
int64_t Calls(Path path, int64_t calls) {
  int64_t sum = 0;
  if (path == Path::kDirect) {
    // volatile: read on every turn, so every call is an indirect call.
    PStrCmpFunction volatile direct = standin::ProgramExports().PStrCmp;
    for (int64_t k = 0; k < calls; ++k) {
      sum += direct(bench::kForwardLeft.bytes, bench::kForwardRight.bytes);
    }
  } else {
    for (int64_t k = 0; k < calls; ++k) {
      sum += hostbind::PStrCmp(bench::kForwardLeft, bench::kForwardRight);
    }
  }
  return sum;
}

// Seconds per call on each thread, for one run.
double RunOnce(const Case& c) {
  SetKDRTModule(c.named ? platform::MainModule() : nullptr);
  hostbind::PStrCmp(bench::kForwardLeft, bench::kForwardRight);  // fills the slot
  std::atomic<int> ready{0};
  std::atomic<bool> open{false};
  // One cache line per thread, so no thread writes to memory another reads.
  struct alignas(64) Result {
    int64_t sum = 0;
  };
  std::vector<Result> results(c.threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < c.threads; ++t) {
    workers.emplace_back([&, t] {
      // release/acquire: the gate only orders the start; no data passes through it.
      ready.fetch_add(1, std::memory_order_release);
      while (!open.load(std::memory_order_acquire)) {
      }
      results[t].sum = Calls(c.path, c.calls);
    });
  }
  while (ready.load(std::memory_order_acquire) != c.threads) {
  }
  const double seconds = bench::Seconds([&] {
    open.store(true, std::memory_order_release);
    for (std::thread& worker : workers) worker.join();
  });
  int64_t sum = 0;
  for (const Result& result : results) sum += result.sum;
  // The left name sorts first, so every call returns a negative order.
  if (sum >= 0) std::fprintf(stderr, "unexpected sum %lld\n", static_cast<long long>(sum));
  return seconds / static_cast<double>(c.calls);
}

}  // namespace

int main() {
  constexpr int64_t kFast = 1 << 22;
  constexpr int64_t kSearch = 1 << 18;  // the search goes through the loader, 8 at once
  const Case cases[] = {
      {"direct", Path::kDirect, true, 1, kFast},
      {"forwarded, host module named", Path::kForwarded, true, 1, kFast},
      {"forwarded, host module found by search", Path::kForwarded, false, 1, kSearch},
      {"direct", Path::kDirect, true, 8, kFast},
      {"forwarded, host module named", Path::kForwarded, true, 8, kFast},
      {"forwarded, host module found by search", Path::kForwarded, false, 8, kSearch},
  };
  std::vector<bench::TimedCase> timed;
  for (const Case& c : cases) timed.push_back({c.name, [&c] { return RunOnce(c); }});
  constexpr int kRepetitions = 9;
  const std::vector<double> medians = bench::TimeInTurns(timed, kRepetitions);

  std::printf("Forwarded PStrCmp against a direct call, ns per call on each thread, median "
              "of %d interleaved runs\n", kRepetitions);
  for (size_t k = 0; k < medians.size(); ++k) {
    const size_t direct = cases[k].threads == 1 ? 0 : 3;
    std::printf("  %d thread%s  %-40s %8.2f ns  %6.2fx direct\n", cases[k].threads,
                cases[k].threads == 1 ? " " : "s", cases[k].name, medians[k] * 1e9,
                medians[k] / medians[direct]);
  }
  return 0;
}
