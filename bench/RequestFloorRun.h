// The steps that the programs timing the request on the minimal host share: asking the
// plug-in for the list as the host does, waiting for its refresh tasks, serving a lab
// and filling the catalogues from it, tracing the host calls of some work, and the floor
// of a lab's request checked against the request's own host calls.
#pragma once

#include "bench/Lab.h"
#include "bench/RequestFloor.h"
#include "hostbind/HostData.h"
#include "tools/host/LeanHost.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace bench {

// GetIOControlNames as the control calls it, the answer through `array`.
uint32_t Ask(int32_t mode, hostbind::VariantRef attributes, KdRawHandle* array);

// No refresh task (warm-up, modular instruments, VISA names) is running; the wait for
// that gives up after a minute.
bool TasksIdle();
bool WaitForIdleTasks();

// Asks until the warm-up has finished; the request that gets past it runs in mode 1.
// `firstAnswer`, when given, gets the seconds of that request.
bool PastWarmUp(hostbind::VariantRef attributes, double* firstAnswer = nullptr);

// One request on a rewound host; the seconds it took. `array`, when given, gets the
// answer, which stands until the host is rewound.
double TimeAsk(int32_t mode, hostbind::VariantRef attributes, KdRawHandle* array = nullptr);

// The host calls that `work` makes, on a rewound host.
template <typename Work>
standin::lean::CallTrace Traced(Work&& work) {
  standin::lean::CallTrace trace;
  standin::lean::Rewind();
  standin::lean::Trace(&trace);
  work();
  standin::lean::Trace(nullptr);
  return trace;
}

// Serves the lab, with its sessions open, and fills the catalogues with one full request.
bool ServeAndFill(const Lab& lab, hostbind::VariantRef attributes);

// The floor of the lab's request in mode 2, made from a traced request's answer, and
// whether both floors (forwarded and direct) make exactly that request's host calls.
// `displayFilter` is the control's (ScriptFromAnswer); `answered`, when given, sees the
// traced request's answer before anything else runs on the host.
struct CheckedFloor {
  FloorScript script;
  standin::lean::CallTrace request;
  bool same = false;
};
// False when the answer has a shape the floor does not make; a floor whose calls differ
// is still made, with `same` false (and a line on stderr).
bool FloorOfRequest(hostbind::VariantRef attributes, uint32_t displayFilter, CheckedFloor* floor,
                    const std::function<void(hostbind::HostHandle)>& answered = {});

// "1k", "10k" or "100k": a lab size as the figure lines name it.
const char* SizeName(size_t logicalNames);

}  // namespace bench
