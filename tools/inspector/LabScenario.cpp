// A lab as the stand-in hub's scenario, and the folder of the sample libraries.
#include "tools/inspector/LabScenario.h"

#include <atomic>
#include <utility>

#include "tools/backends/StandInHub.h"

namespace inspector {
namespace {

// How a library that the lab records as missing answers, as the plug-in's own queries
// do without it.
constexpr int32_t kMissingLibrary = -1;

constexpr standin_backends::Library kLibraryOf[] = {standin_backends::Library::Configuration,
                                                    standin_backends::Library::Modular,
                                                    standin_backends::Library::Visa};

}  // namespace

standin_backends::Scenario LabScenario(const Lab& lab) {
  standin_backends::Scenario scenario;
  for (const LabLogicalName& entry : lab.logicalNames) {
    scenario.logicalNames.push_back({.name = entry.name,
                                     .vi = entry.vi,
                                     .driver = entry.driver,
                                     .driverClass = entry.driverClass,
                                     .prefix = entry.prefix});
  }
  for (const LabDevice& device : lab.devices) {
    scenario.devices.push_back({.name = {.text = device.name},
                                .deviceClass = {.text = device.deviceClass},
                                .prefix = {.text = device.prefix}});
  }
  scenario.visaNames = lab.visaNames;
  // A slow source is slow to open its walk.
  if (lab.modularDelayMs > 0) {
    scenario.delays["zoModInst_OpenInstalledDevicesSession"] =
        std::chrono::milliseconds(lab.modularDelayMs);
  }
  if (lab.visaDelayMs > 0) {
    scenario.delays["IviIni_GetNumberOfVisaNames"] = std::chrono::milliseconds(lab.visaDelayMs);
  }
  // A source's first call: the store's count, the device session's open, the first VISA
  // name.
  int32_t* firstCallStatus[] = {&scenario.countStatus, &scenario.openSessionStatus,
                                &scenario.firstVisaStatus};
  for (const LabSourceName source :
       {LabSourceName::Store, LabSourceName::Modular, LabSourceName::Visa}) {
    const LabSourceState& state = lab.Source(source);
    const auto k = static_cast<size_t>(source);
    if (state.missing) {
      scenario.libraryStatus[static_cast<size_t>(kLibraryOf[k])] = kMissingLibrary;
    }
    if (state.failure.has_value()) *firstCallStatus[k] = *state.failure;
  }
  scenario.noticesClear = true;
  return scenario;
}

void ServeLab(const Lab& lab) {
  static std::atomic<bool> served{false};
  standin_backends::Scenario scenario = LabScenario(lab);
  if (served.exchange(true)) {
    // A change of the lab, as a machine's libraries report one.
    scenario.configurationChanged = 1;
    scenario.configurationCurrent = 0;
    scenario.visaRefreshNeeded = 1;
  }
  // The open sessions, the store's handle and the resource manager are the libraries'
  // and stay.
  standin_backends::ChangeScenario([&](standin_backends::Scenario& current) {
    scenario.rsrcMgr = current.rsrcMgr;
    current = std::move(scenario);
  });
}

bool SelectSampleBackends(std::string* chosen, std::string* tried) {
  *chosen = standin_backends::SelectFirstBackends({"samplelab", "backends/full"}, tried);
  // Loaded now, so that the plug-in finds them loaded before it looks in the system's
  // folders, where a machine may hold the real libraries.
  return !chosen->empty() && standin_backends::KeepBackendsLoaded(*chosen);
}

}  // namespace inspector
