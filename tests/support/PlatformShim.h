// A test layer over three functions of the platform layer: starting a worker thread,
// which a test can make fail; the request's pause, which a test can take over so that it
// decides, at a gate rather than by the clock, what happens while the request waits;
// and appending to a file, which a test can hold at a gate, as a file that does not
// answer holds its writer.
//
// Link the target `ivinames_platform_shim` beside the real platform layer: it wraps the
// functions at link time (PlatformShim.cpp), so the system's own calls come here first
// and go on to the real functions unless a test says otherwise. Every function here is
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testing_platform {

// The nth thread start from now (1 = the next one) fails as the platform reports it
// (false, nothing started, nothing held), or every one when nth is 0.
void FailThreadStarts(unsigned nth = 0);
// Thread starts that failed so far, and those that went on to the real platform.
int RefusedThreadStarts();
int ThreadStarts();

// From now on, a pause calls `pause` with its milliseconds on the pausing thread instead
// of waiting (an empty function restores the real pause). The call is the pause: when
// it returns, the system goes on as after the pause's full time.
void TakeOverPauses(std::function<void(uint32_t milliseconds)> pause);
// Every pause asked for so far, in order, taken over or not.
std::vector<uint32_t> Pauses();

// From now on (and unless TakeOverPauses has a function), a pause runs as the real one
// except that its time never runs out by the clock: it ends when what it waits for has
// happened, or when the test calls EndPausesByTime(). Shows the early end, and the end
// by time, without a clock in the test.
void HoldPauseClocks();
// Every pause under way now ends as when its time runs out.
void EndPausesByTime();
// Waits until a pause with its clock held is under way; false when none begins within
// the test's patience (a fault, not an ordering).
bool WaitUntilPausing();

// From now on every append to a file waits before it writes, until ReleaseAppends lets
// it and all later ones through. WaitUntilAppendHeld returns true once an append waits,
// false when none does within the test's patience.
void HoldAppends();
bool WaitUntilAppendHeld();
void ReleaseAppends();
// The threads that appended to a file so far (each thread once, in the order of their
// first append).
std::vector<uint32_t> AppendingThreads();

}  // namespace testing_platform
