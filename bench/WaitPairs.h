// The two axes of the wait benchmark (wait_bench): the host-thread entry points whose
// time is measured, and the back-end calls held on another thread meanwhile.
//
// Each entry point is called once, as a host program or the host's control would call
// it, with plausible arguments; its status is not looked at, only how long it takes.
// Each held call is an entry point of the stand-in back-ends that a refresh started by
// a full request (mode 1) on another host thread makes, shut at the stand-ins' gate.
// Only the plug-in's exports and the stand-ins are used, so the program measures any
// version of the system behind the same exports.
#pragma once

#include <span>
#include <string_view>

namespace bench {

struct WaitEntryPoint {
  const char* name;  // as the figure lines name it
  void (*call)();
};

struct HeldCall {
  const char* name;        // as the figure lines name it
  const char* entryPoint;  // the back-end entry point held at its gate
  const char* what;        // for the table's legend
};

std::span<const WaitEntryPoint> WaitEntryPoints();
std::span<const HeldCall> HeldCalls();

const WaitEntryPoint* FindWaitEntryPoint(std::string_view name);
const HeldCall* FindHeldCall(std::string_view name);

}  // namespace bench
