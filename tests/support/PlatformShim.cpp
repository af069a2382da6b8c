// The link-time wrappers behind PlatformShim.h. The linker's --wrap sends every call of
// a wrapped symbol from other objects to __wrap_<symbol>, and __real_<symbol> to the
// original, so the symbols below are the mangled names of the two platform functions.
#include "tests/support/PlatformShim.h"

#include "platform/Platform.h"

#include <memory>
#include <mutex>
#include <utility>

extern "C" {
bool __real__ZN8platform19StartDetachedThreadEPFiPvES0_(platform::ThreadEntry entry,
                                                        void* context);
void __real__ZN8platform17SleepMillisecondsEj(uint32_t milliseconds);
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

}  // namespace testing_platform

extern "C" {

bool __wrap__ZN8platform19StartDetachedThreadEPFiPvES0_(platform::ThreadEntry entry,
                                                        void* context) {
  if (testing_platform::RefuseThisStart()) return false;
  return __real__ZN8platform19StartDetachedThreadEPFiPvES0_(entry, context);
}

void __wrap__ZN8platform17SleepMillisecondsEj(uint32_t milliseconds) {
  testing_platform::ShimState& state = testing_platform::State();
  std::function<void(uint32_t)> pause;
  {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.pauses.push_back(milliseconds);
    pause = state.pause;
  }
  // Outside the lock: the test's pause may wait for a worker that starts threads.
  if (pause) {
    pause(milliseconds);
  } else {
    __real__ZN8platform17SleepMillisecondsEj(milliseconds);
  }
}

}  // extern "C"
