// The link-time wrappers behind PlatformShim.h. The linker's --wrap sends every call of
// a wrapped symbol from other objects to __wrap_<symbol>, and __real_<symbol> to the
// original, so the symbols below are the mangled names of the two platform functions.
#include "tests/support/PlatformShim.h"

#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

// The mangled name of platform::AppendToFile, whose size_t is `unsigned long long` on
// 64-bit Windows and `unsigned long` here.
#if defined(_WIN32)
#define IVINAMES_APPEND_TO_FILE(prefix) prefix##_ZN8platform12AppendToFileEPKcS1_y
#else
#define IVINAMES_APPEND_TO_FILE(prefix) prefix##_ZN8platform12AppendToFileEPKcS1_m
#endif

extern "C" {
bool IVINAMES_APPEND_TO_FILE(__real_)(const char* path, const char* bytes, size_t length);
bool __real__ZN8platform19StartDetachedThreadEPFiPvES0_(platform::ThreadEntry entry,
                                                        void* context);
void __real__ZN8platform10PauseUntilEjPFbPKvES1_(uint32_t milliseconds,
                                                 platform::PauseEnded ended,
                                                 const void* context);
}

namespace testing_platform {
namespace {

struct ShimState {
  std::mutex lock;
  unsigned failNth = 0;  // with failing set: 0 every start, else the start to fail
  unsigned seen = 0;
  bool failing = false;
  int refused = 0;
  int started = 0;
  std::function<void(uint32_t)> pause;
  std::vector<uint32_t> pauses;
  bool clocksHeld = false;
  int pausing = 0;  // pauses with their clocks held under way
  std::condition_variable pausingChanged;
  bool appendsHeld = false;
  int appendsWaiting = 0;
  std::condition_variable appendsChanged;
  std::vector<uint32_t> appendingThreads;
};

// Never destroyed: detached workers may start or pause while the program ends.
ShimState& State() {
  static ShimState* const state = std::make_unique<ShimState>().release();
  return *state;
}

// Whether this start is to fail, counted against the standing rule and tallied.
bool RefuseThisStart() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  bool refuse = false;
  if (state.failing) {
    ++state.seen;
    refuse = state.failNth == 0 || state.seen == state.failNth;
    if (state.failNth != 0 && state.seen >= state.failNth) state.failing = false;
  }
  ++(refuse ? state.refused : state.started);
  return refuse;
}

// Bumped by EndPausesByTime; a held pause whose number has moved is over.
std::atomic<uint64_t> gTimeUps{0};

// Long enough never to end a held pause in a working test; a fault shows as a wrong
// answer after it rather than as a test that never ends.
constexpr uint32_t kHeldPauseLimitMilliseconds = 60000;

struct HeldPause {
  platform::PauseEnded ended;
  const void* context;
  uint64_t timeUps;
};

bool HeldPauseEnded(const void* context) {
  const auto* pause = static_cast<const HeldPause*>(context);
  return pause->ended(pause->context) ||
         gTimeUps.load(std::memory_order_acquire) != pause->timeUps;
}

void ChangePausing(int change) {
  ShimState& state = State();
  {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.pausing += change;
  }
  state.pausingChanged.notify_all();
}

}  // namespace

void FailThreadStarts(unsigned nth) {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.failing = true;
  state.failNth = nth;
  state.seen = 0;
}

int RefusedThreadStarts() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  return state.refused;
}

int ThreadStarts() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  return state.started;
}

void TakeOverPauses(std::function<void(uint32_t)> pause) {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.pause = std::move(pause);
}

std::vector<uint32_t> Pauses() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  return state.pauses;
}

void HoldPauseClocks() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.clocksHeld = true;
}

void EndPausesByTime() {
  gTimeUps.fetch_add(1, std::memory_order_acq_rel);
  platform::WakePauses();
}

bool WaitUntilPausing() {
  ShimState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  return state.pausingChanged.wait_for(hold, std::chrono::seconds(30),
                                       [&] { return state.pausing > 0; });
}

void HoldAppends() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.appendsHeld = true;
}

bool WaitUntilAppendHeld() {
  ShimState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  return state.appendsChanged.wait_for(hold, std::chrono::seconds(30),
                                       [&] { return state.appendsWaiting > 0; });
}

void ReleaseAppends() {
  ShimState& state = State();
  {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.appendsHeld = false;
  }
  state.appendsChanged.notify_all();
}

std::vector<uint32_t> AppendingThreads() {
  ShimState& state = State();
  const std::lock_guard<std::mutex> hold(state.lock);
  return state.appendingThreads;
}

}  // namespace testing_platform

extern "C" {

bool IVINAMES_APPEND_TO_FILE(__wrap_)(const char* path, const char* bytes, size_t length) {
  using namespace testing_platform;
  ShimState& state = State();
  {
    std::unique_lock<std::mutex> hold(state.lock);
    const uint32_t thread = platform::CurrentThreadId();
    if (std::find(state.appendingThreads.begin(), state.appendingThreads.end(), thread) ==
        state.appendingThreads.end()) {
      state.appendingThreads.push_back(thread);
    }
    if (state.appendsHeld) {
      ++state.appendsWaiting;
      state.appendsChanged.notify_all();
      state.appendsChanged.wait(hold, [&] { return !state.appendsHeld; });
      --state.appendsWaiting;
    }
  }
  return IVINAMES_APPEND_TO_FILE(__real_)(path, bytes, length);
}

bool __wrap__ZN8platform19StartDetachedThreadEPFiPvES0_(platform::ThreadEntry entry,
                                                        void* context) {
  if (testing_platform::RefuseThisStart()) return false;
  return __real__ZN8platform19StartDetachedThreadEPFiPvES0_(entry, context);
}

void __wrap__ZN8platform10PauseUntilEjPFbPKvES1_(uint32_t milliseconds,
                                                 platform::PauseEnded ended,
                                                 const void* context) {
  using namespace testing_platform;
  ShimState& state = State();
  std::function<void(uint32_t)> pause;
  bool clocksHeld = false;
  {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.pauses.push_back(milliseconds);
    pause = state.pause;
    clocksHeld = state.clocksHeld;
  }
  // Outside the lock: the test's pause may wait for a worker that starts threads.
  if (pause) {
    pause(milliseconds);
    return;
  }
  if (!clocksHeld) {
    __real__ZN8platform10PauseUntilEjPFbPKvES1_(milliseconds, ended, context);
    return;
  }
  // Numbered before it counts as under way, so that a time-up the test gives after
  // WaitUntilPausing always ends it.
  const HeldPause held{ended, context, gTimeUps.load(std::memory_order_acquire)};
  ChangePausing(+1);
  __real__ZN8platform10PauseUntilEjPFbPKvES1_(kHeldPauseLimitMilliseconds, &HeldPauseEnded,
                                               &held);
  ChangePausing(-1);
}

}  // extern "C"
