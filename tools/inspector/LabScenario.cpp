// A lab as the stand-in hub's scenario, and the folder of the sample libraries.
#include "tools/inspector/LabScenario.h"

#include <algorithm>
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

// The entry points whose every call a step's delay slows.
std::vector<const char*> DelayedEntryPoints(LabSourceName source, LabStep step) {
  switch (source) {
    case LabSourceName::Store:
      if (step == LabStep::Open) return {"IviIni_OpenIniFile"};
      if (step == LabStep::Count) return {"IviIni_GetNumberOfLogicalNames"};
      return {"IviIni_GetNthLogicalName", "IviIni_GetLogicalNameVI", "IviIni_GetVIDriver",
              "IviIni_GetDriverClass", "IviIni_GetDriverPrefix"};
    case LabSourceName::Modular:
      if (step == LabStep::Open) return {"zoModInst_OpenInstalledDevicesSession"};
      return {"zoModInst_GetInstalledDeviceAttributeViString"};
    case LabSourceName::Visa:
      break;
  }
  if (step == LabStep::Next) return {"IviIni_GetNextVisaName"};
  return {"IviIni_GetNumberOfVisaNames"};
}

// Makes the scenario's call of the failure's step answer its status.
void Fail(const LabFailure& failure, standin_backends::Scenario& scenario) {
  const int32_t status = failure.status;
  const size_t entry = failure.entry == 0 ? 0 : failure.entry - 1;
  switch (failure.source) {
    case LabSourceName::Store: {
      if (failure.step == LabStep::Open) scenario.openStatus = status;
      if (failure.step == LabStep::Count) scenario.countStatus = status;
      if (entry >= scenario.logicalNames.size()) return;
      standin_backends::LogicalName& name = scenario.logicalNames[entry];
      if (failure.step == LabStep::Name) name.nameStatus = status;
      if (failure.step == LabStep::Vi) name.viStatus = status;
      if (failure.step == LabStep::Driver) name.driverStatus = status;
      if (failure.step == LabStep::Class) name.classStatus = status;
      if (failure.step == LabStep::Prefix) name.prefixStatus = status;
      return;
    }
    case LabSourceName::Modular: {
      if (failure.step == LabStep::Open) scenario.openSessionStatus = status;
      if (entry >= scenario.devices.size()) return;
      standin_backends::Device& device = scenario.devices[entry];
      if (failure.step == LabStep::Name) device.name.status = status;
      if (failure.step == LabStep::Class) device.deviceClass.status = status;
      if (failure.step == LabStep::Prefix) device.prefix.status = status;
      return;
    }
    case LabSourceName::Visa:
      break;
  }
  if (failure.step == LabStep::First) {
    scenario.firstVisaStatus = status;
    return;
  }
  // The read after `entry` names: the count promises at least one more.
  scenario.visaFailAfter = static_cast<int32_t>(failure.entry);
  scenario.visaFailStatus = status;
  scenario.visaCount = static_cast<int32_t>(std::max(scenario.visaNames.size(), entry + 2));
}

}  // namespace

standin_backends::Scenario LabScenario(const Lab& lab, bool replayDelays) {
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
  if (lab.delays.empty() || !lab.captured || replayDelays) {
    for (const LabDelay& delay : lab.delays) {
      for (const char* entryPoint : DelayedEntryPoints(delay.source, delay.step)) {
        scenario.delays[entryPoint] = std::chrono::milliseconds(delay.ms);
      }
    }
  }
  for (const LabFailure& failure : lab.failures) Fail(failure, scenario);
  for (const LabSourceName source :
       {LabSourceName::Store, LabSourceName::Modular, LabSourceName::Visa}) {
    if (lab.Missing(source)) {
      scenario.libraryStatus[static_cast<size_t>(kLibraryOf[static_cast<size_t>(source)])] =
          kMissingLibrary;
    }
  }
  scenario.noticesClear = true;
  return scenario;
}

void ServeLab(const Lab& lab, bool replayDelays) {
  static std::atomic<bool> served{false};
  standin_backends::Scenario scenario = LabScenario(lab, replayDelays);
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
