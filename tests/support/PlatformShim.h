// A test layer over two functions of the platform layer: starting a worker thread, which
// a test can make fail, and the request's pause, which a test can take over so that it
// decides, at a gate rather than by the clock, what happens while the request waits.
//
// Link the target `ivinames_platform_shim` beside the real platform layer: it wraps the
// two functions at link time (PlatformShim.cpp), so the system's own calls come here
// first and go on to the real functions unless a test says otherwise. Every function
// here is safe to call from any thread.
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
// of sleeping (an empty function restores the real sleep). The call is the pause: when
// it returns, the system goes on as after the sleep.
void TakeOverPauses(std::function<void(uint32_t milliseconds)> pause);
// Every pause asked for so far, in order, taken over or not.
std::vector<uint32_t> Pauses();

}  // namespace testing_platform
