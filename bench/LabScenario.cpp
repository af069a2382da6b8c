// A generated lab as the lean stand-in hub's scenario.
#include "bench/LabScenario.h"

#include "tools/backends/StandInHub.h"

namespace bench {

bool SelectStandInBackends() {
  if (!standin_backends::SelectBackends(standin_backends::kFullBackends)) return false;
  standin_backends::SetLean();
  return true;
}

standin_backends::Scenario LabScenario(const Lab& lab) {
  standin_backends::Scenario scenario;
  scenario.logicalNames.reserve(lab.logicalNames.size());
  for (size_t k = 0; k < lab.logicalNames.size(); ++k) {
    // LogicalDriver takes the position in the list, not the name, and yields an index into
    // kLabDrivers.
    const LabDriver& driver = kLabDrivers[lab.LogicalDriver(k)];
    // A logical name is its own VI.
    scenario.logicalNames.push_back({.name = lab.logicalNames[k],
                                     .vi = lab.logicalNames[k],
                                     .driver = driver.name,
                                     .driverClass = driver.driverClass,
                                     .prefix = driver.prefix});
  }
  scenario.visaNames = lab.visaNames;
  scenario.devices.reserve(lab.devices.size());
  for (const LabDevice& device : lab.devices) {
    // A device carries its driver index itself.
    const LabDriver& driver = kLabDrivers[device.driver];
    scenario.devices.push_back({.name = {.text = device.name},
                                .deviceClass = {.text = driver.driverClass},
                                .prefix = {.text = driver.prefix}});
  }
  return scenario;
}

void ServeLab(const Lab& lab) { standin_backends::SetScenario(LabScenario(lab)); }

}  // namespace bench
