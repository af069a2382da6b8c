// The back-end libraries of the request benchmarks: the stand-in libraries of
// tools/backends (real stalwen, stalwen_visa and zoModInst_64 libraries that forward
// every entry point to the main program's hub), answered by a hub of the program's own
// that serves a generated lab as a sound library would, without the call log, the lock
// and the linear look-ups of the tests' fake hub.
//
// What it serves: the lab's logical names in their order, each with the logical name
// itself as its VI and its driver of Lab.h (its class and prefix); the lab's VISA names
// in their order; the lab's modular-instrument devices (none in the plain lab), each
// with its driver's class and prefix. Every change query answers that nothing changed.
#pragma once

#include "bench/Lab.h"

namespace bench {

// Makes the system's library search find the stand-ins of <program folder>/backends/full
// (on Windows through SetDllDirectoryA; natively the program's run path names that
// folder). Call before anything binds. False when the folder is not there.
bool SelectStandInBackends();

// Serves `lab` from now on. Call only while no refresh runs: the hub takes no lock.
void ServeLab(const Lab& lab);

}  // namespace bench
