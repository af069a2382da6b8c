#include "tests/support/TestClock.h"

#include "platform/Platform.h"

#include <atomic>

namespace {
// Relaxed: the clock is a lone value that no other memory depends on.
std::atomic<int64_t> gSeconds{1'800'000'000};
}  // namespace

namespace testing_clock {
void SetCalendarSeconds(int64_t seconds) { gSeconds.store(seconds, std::memory_order_relaxed); }
void AdvanceCalendarSeconds(int64_t seconds) {
  gSeconds.fetch_add(seconds, std::memory_order_relaxed);
}
}  // namespace testing_clock

namespace platform {
int64_t CalendarSeconds() { return gSeconds.load(std::memory_order_relaxed); }
}  // namespace platform
