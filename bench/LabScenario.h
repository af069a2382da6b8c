// The back-end libraries of the request benchmarks: the stand-in libraries of
// tools/backends, answered by the lean stand-in hub (no call log, no gate), which serves
// a generated lab as a sound library would.
//
// What it serves: the lab's logical names in their order, each with the logical name
// itself as its VI and its driver of Lab.h (its class and prefix); the lab's VISA names
// in their order; the lab's modular-instrument devices (none in the plain lab), each
// with its driver's class and prefix. Every change query answers that nothing changed.
#pragma once

#include "bench/Lab.h"
#include "tools/backends/Scenario.h"

namespace bench {

// Makes the system's library search find the stand-ins of <program folder>/backends/full
// and makes the hub lean. Call before anything binds. False when the folder is not there.
bool SelectStandInBackends();

// The lab as the stand-ins' scenario.
standin_backends::Scenario LabScenario(const Lab& lab);

// Serves `lab` from now on. Call only while no refresh runs: the names handed out before
// are gone.
void ServeLab(const Lab& lab);

}  // namespace bench
