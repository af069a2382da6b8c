// The pause that ends early (Platform.h): one process-wide condition that every pause
// waits on and every WakePauses() notifies. The condition's lock is held only while a
// pause asks its `ended` (a read of a state word), never across anything slower.
#include "platform/Platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

struct PauseCondition {
  std::mutex lock;
  std::condition_variable woken;
};

// Ended with the module: a worker that could wake it keeps the module loaded until it
// has finished (StartDetachedThread).
PauseCondition& Condition() {
  static PauseCondition condition;
  return condition;
}

}  // namespace

void PauseUntil(uint32_t milliseconds, PauseEnded ended, const void* context) {
  PauseCondition& condition = Condition();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> hold(condition.lock);
  condition.woken.wait_until(hold, deadline, [&] { return ended(context); });
}

void WakePauses() {
  PauseCondition& condition = Condition();
  {
    // Taken and given back: a pause between its `ended` and its wait holds the lock, so
    // this notification cannot fall between the two.
    const std::lock_guard<std::mutex> hold(condition.lock);
  }
  condition.woken.notify_all();
}

}  // namespace platform
