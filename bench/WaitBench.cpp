// wait_bench: how long each host-thread entry point takes while another thread is held
// inside a back-end call that lasts 1 second.
//
//   wait_bench --list          the pairs, "ENTRY HELD" one a line
//   wait_bench --held          what each held call is
//   wait_bench ENTRY HELD      one pair, in this fresh process
//
// One pair: the lab is served (WaitLab.h), the warm-up and the first request run, and
// every refresh ends. Then HELD's entry point is shut at the stand-ins' gate, a full
// request (mode 1) on another host thread starts the refreshes, and once a call is held
// there a timer thread opens the gate 1 s later. ENTRY is called on a third thread just
// after the call was held; its time runs from the start of the call until it returns,
// or until it makes a call of the held entry point itself (its own back-end call waits
// at the gate then, which is no wait for the other thread; "own" below). Everything is
// bounded: a call that has not ended after kCap is reported as kCap and the process
// ends.
//
// Output: "figure wait/ENTRY/HELD ms=N" and "end wait/ENTRY/HELD returned|own|cap".
// scripts/bench.sh runs every pair in a process of its own and prints the table.
#include "bench/WaitLab.h"
#include "bench/WaitPairs.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tools/host/HostStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kHeldFor{1000};
// Well past the held second, so that a call waiting for more than the held call shows;
// bounds a call that would wait for good.
constexpr milliseconds kCap{4000};
constexpr milliseconds kSetUpLimit{10000};

[[noreturn]] void End(int status);

// Threads may still be held in the stand-ins; nothing of the process is needed now.
[[noreturn]] void Fail(const std::string& pair, const char* problem) {
  std::printf("problem wait/%s %s\n", pair.c_str(), problem);
  End(1);
}

bool Searching(const harness::Answer& answer) {
  return std::any_of(answer.rows.begin(), answer.rows.end(), [](const std::string& row) {
    return row.starts_with("<Searching for more>");
  });
}

// Past the warm-up and the first request (a full one), with no refresh running: a
// request in mode 0 on the unchanged lab starts nothing and carries the searching row
// only while a refresh runs.
bool SetUp() {
  if (!standin_backends::SelectBackends(standin_backends::kFullBackends)) return false;
  standin_backends::SetScenario(bench::WaitLab());
  standin::SetApplicationKind(harness::kApplication, 3);
  standin::SetTarget(harness::kApplication, "localhost");
  standin::SetOpenSessions({{.name = "dmm1", .baseName = bench::kLogicalName}});
  return harness::WaitFor([] { return harness::Ask(2).status != 2; }, kSetUpLimit) &&
         harness::WaitFor([] { return !Searching(harness::Ask(0)); }, kSetUpLimit);
}

// A thread whose end can be awaited with a limit.
class BoundedThread {
 public:
  explicit BoundedThread(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          work();
          ended_.store(true, std::memory_order_release);
        }) {}
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;
  ~BoundedThread() { thread_.join(); }

  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  bool AwaitEnd(milliseconds limit) const {
    return harness::WaitFor([&] { return Ended(); }, limit);
  }

 private:
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// Opens the gate at `at`, or earlier when told to.
class GateTimer {
 public:
  GateTimer(const char* entryPoint, Clock::time_point at)
      : thread_([this, entryPoint, at] {
          std::unique_lock<std::mutex> hold(lock_);
          changed_.wait_until(hold, at, [&] { return now_; });
          standin_backends::Release(entryPoint);
        }) {}
  GateTimer(const GateTimer&) = delete;
  GateTimer& operator=(const GateTimer&) = delete;
  ~GateTimer() {
    OpenNow();
    thread_.join();
  }

  void OpenNow() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      now_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool now_ = false;
  std::thread thread_;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

int RunPair(const bench::WaitEntryPoint& entry, const bench::HeldCall& held) {
  const std::string pair = std::string(entry.name) + "/" + held.name;
  if (!SetUp()) Fail(pair, "set-up: the warm-up, the first request or a refresh did not end");

  standin_backends::Hold(held.entryPoint);
  BoundedThread trigger([] { harness::Ask(1); });
  if (!standin_backends::WaitUntilHeld(held.entryPoint)) Fail(pair, "the refresh never made the held call");
  const Clock::time_point start = Clock::now();
  GateTimer timer(held.entryPoint, start + kHeldFor);

  // Timed from inside the thread, so that starting a thread (a few milliseconds under
  // Wine) does not count.
  std::atomic<Clock::rep> began{0};
  std::atomic<Clock::rep> took{0};
  BoundedThread measured([&] {
    const Clock::time_point callStart = Clock::now();
    began.store(callStart.time_since_epoch().count(), std::memory_order_release);
    entry.call();
    took.store((Clock::now() - callStart).count(), std::memory_order_release);
  });
  const auto sinceCallStart = [&] {
    return Milliseconds(Clock::now().time_since_epoch() -
                        Clock::duration(began.load(std::memory_order_acquire)));
  };
  const char* end = "cap";
  double ms = Milliseconds(kCap);
  while (Clock::now() - start < kCap) {
    if (measured.Ended()) {
      end = "returned";
      ms = Milliseconds(Clock::duration(took.load(std::memory_order_acquire)));
      break;
    }
    // The held call and one more: the entry point's own call of the held entry point.
    if (standin_backends::WaitUntilHeld(held.entryPoint, 2, milliseconds(1))) {
      end = "own";
      ms = sinceCallStart();
      break;
    }
  }
  std::printf("figure wait/%s ms=%.1f\nend wait/%s %s\n", pair.c_str(), ms, pair.c_str(), end);
  if (end == std::string_view("cap")) End(0);

  timer.OpenNow();
  if (!measured.AwaitEnd(kCap) || !trigger.AwaitEnd(kCap)) {
    Fail(pair, "a call did not end after the gate opened");
  }
  return 0;
}

// The plug-in's refresh workers are detached (in the host they keep the DLL loaded) and
// may still run when a pair ends; the process ends without destroying the static
// objects that they use.
[[noreturn]] void End(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--held") {
    for (const bench::HeldCall& held : bench::HeldCalls()) {
      std::printf("%s: %s (%s)\n", held.name, held.what, held.entryPoint);
    }
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const bench::WaitEntryPoint& entry : bench::WaitEntryPoints()) {
      for (const bench::HeldCall& held : bench::HeldCalls()) {
        std::printf("%s %s\n", entry.name, held.name);
      }
    }
    return 0;
  }
  const bench::WaitEntryPoint* entry = argc == 3 ? bench::FindWaitEntryPoint(argv[1]) : nullptr;
  const bench::HeldCall* held = argc == 3 ? bench::FindHeldCall(argv[2]) : nullptr;
  if (entry == nullptr || held == nullptr) {
    std::fprintf(stderr, "usage: wait_bench --list | --held | ENTRY HELD\n");
    return 2;
  }
  End(RunPair(*entry, *held));
}
