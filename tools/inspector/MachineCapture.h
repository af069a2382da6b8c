// What the back-end libraries of this machine hold and answer, read straight through
// their own entry points (loaded by name, as the plug-in loads them), for `capture`: the
// logical names, the modular instruments and the VISA names, every call's status and
// time. The plug-in's own query API is no window onto this: it opens the device session
// inside a store's open and answers a failed session open with a count of none, so
// both the time and the status would be lost. Each failing call becomes a lab failure at
// its step, each slow step a delay, so that the lab replays the machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/Lab.h"

namespace inspector {

// The time one step took: every call of it, and how many.
struct StepTime {
  LabStep step = LabStep::Open;
  double ms = 0;
  unsigned calls = 0;
};

// One source as the capture read it.
struct SourceCapture {
  LabSourceName source = LabSourceName::Store;
  std::string library;  // "stalwen.dll"
  std::string problem;  // why the library is taken as missing; empty when it was used
  double ms = 0;        // the whole walk, the load included
  std::vector<StepTime> steps;
};

// The machine as a lab (captured, without code page and sessions: the caller's), and
// each source's walk in the order store, modular, VISA.
Lab CaptureMachine(std::vector<SourceCapture>* sources);

// The modular-instrument library's answer to the session open that the plug-in makes,
// made once more straight through the library (and closed again): for a walk of the
// plug-in's queries, which answer a failed open with no count and status 0. None when
// the library cannot be loaded.
std::optional<int32_t> ModularOpenStatus();

}  // namespace inspector
