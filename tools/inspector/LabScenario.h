// The inspector's lab served by the stand-in back-end libraries (tools/backends): the
// inspector exports the stand-in hub, and the stalwen.dll, stalwen_visa.dll and
// zoModInst_64.dll that the plug-in loads answer every call from the lab given here, as
// sound libraries would.
#pragma once

#include <string>

#include "tools/backends/Scenario.h"
#include "tools/inspector/Lab.h"

namespace inspector {

// The lab as the stand-ins' scenario: its names, devices and VISA resources, its slow
// steps as delays (a capture's only when `replayDelays`), a missing library's calls
// answering -1, each failing step's call answering its status.
standin_backends::Scenario LabScenario(const Lab& lab, bool replayDelays);

// Serves `lab` from now on, from any thread. The first call comes before the plug-in is
// loaded. A later one is a change of the lab, which the libraries then report as a
// real machine's would: the store as changed until it is reloaded, the modular
// instruments as not current until a session is opened again, and the VISA names as
// needing a refresh until they are read again.
void ServeLab(const Lab& lab, bool replayDelays);

// Points the library search at the folder of the sample back-end libraries beside the
// program ("samplelab", or "backends\full" in a build folder), and names it in `chosen`.
// False, with the folders tried in `tried`, when neither holds them.
bool SelectSampleBackends(std::string* chosen, std::string* tried);

}  // namespace inspector
