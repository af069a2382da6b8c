// The back-end calls of the three refreshes, made straight through the bound entry
// points.
#include "bench/RefreshCalls.h"

#include "backend/BackendState.h"
#include "backend/EntryPoints.h"

namespace bench {

// Replays the back-end calls of each refresh and drops the answers, so a caller can time them
// apart from the system's own work. The entry points must be bound beforehand. Logical names count
// from 1, devices from 0.
void LogicalNameRefreshCalls() {
  const backend::ConfigurationEntryPoints& config = backend::ConfigurationEntries();
  const IviConfigHandle handle = backend::CurrentConfigurationHandle();
  int32_t count = 0;
  config.IviIni_GetNumberOfLogicalNames.Get()(handle, &count);
  char vi[257], driver[257], driverClass[257], prefix[257];
  for (int32_t index = 1; index <= count; ++index) {
    const char* name = nullptr;
    config.IviIni_GetNthLogicalName.Get()(handle, index, &name);
    // Each answer keys the next call: name to VI, VI to driver, driver to class and prefix, so the
    // order is fixed.
    config.IviIni_GetLogicalNameVI.Get()(handle, name, vi, 256);
    config.IviIni_GetVIDriver.Get()(handle, vi, driver, 256);
    config.IviIni_GetDriverClass.Get()(handle, driver, driverClass, 256);
    config.IviIni_GetDriverPrefix.Get()(handle, driver, prefix, 256);
  }
}

void VisaNameRefreshCalls() {
  const backend::VisaEntryPoints& visa = backend::VisaEntries();
  int32_t count = 0;
  uint32_t list = 0;
  char name[257];
  visa.IviIni_GetNumberOfVisaNames.Get()(&count, name, &list);
  // The count call already delivered the first name: a count of 3 needs two more calls, 0 or 1
  // none.
  for (int32_t index = 1; index < count; ++index) visa.IviIni_GetNextVisaName.Get()(list, name);
  visa.IviIni_CloseVisaNameList.Get()(list);
}

void ModularRefreshCalls(uint32_t openSession) {
  const backend::ModularEntryPoints& modular = backend::ModularEntries();
  // The new session stays open; ModularCalls passes it back here on its next run.
  modular.zoModInst_CloseInstalledDevicesSession.Get()(openSession);
  uint32_t session = 0;
  int32_t count = 0;
  modular.zoModInst_OpenInstalledDevicesSession.Get()("zoModularInstrument", &session, &count);
  const auto read = modular.zoModInst_GetInstalledDeviceAttributeViString.Get();
  char text[257];
  for (int32_t index = 0; index < count; ++index) {
    for (const int32_t attribute : {kNameAttribute, kPrefixAttribute}) {
      // With no buffer the call returns the size that the second read passes.
      const int32_t size = read(session, index, attribute, 0, nullptr);
      read(session, index, attribute, size, text);
    }
  }
}

}  // namespace bench
