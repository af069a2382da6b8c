// The calendar clock of test programs: it starts at a fixed day and moves only when a
// test moves it, so that rules counted in seconds can be tested without waiting.
#pragma once

#include <cstdint>

namespace testing_clock {

void SetCalendarSeconds(int64_t seconds);
void AdvanceCalendarSeconds(int64_t seconds);

}  // namespace testing_clock
