// The configuration-store exports. Each forwards to the configuration library's entry
// point of the same name, but two: IviIni_ConfigurationChanged folds in the other two
// libraries' answers, and IviIni_CloseIniFile also closes the shared modular-instrument
// session. Handles opened here belong to the caller; configHandle is never touched.
#include <type_traits>

#include "backend/BackendState.h"
#include "backend/Forwarding.h"
#include "backend/QueryExports.h"

namespace {

using backend::ConfigurationEntryPoints;
using backend::EntryPoint;

template <typename Function, typename... Arguments>
int32_t Forward(const EntryPoint<Function> ConfigurationEntryPoints::*entryPoint,
                Arguments... arguments) {
  return backend::BindAndForward(&backend::BindConfigurationLibrary,
                                 backend::ConfigurationEntries(), entryPoint, arguments...);
}

// The exports keep the library's signatures exactly.
#define IVINAMES_SAME_SIGNATURE(name) \
  static_assert(std::is_same_v<decltype(&::name), name##Function>, #name);
IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_SAME_SIGNATURE)
#undef IVINAMES_SAME_SIGNATURE

int32_t CombineChanges(IviConfigHandle handle, uint8_t* changed) {
  uint8_t configurationChanged = 0;
  if (const int32_t status = backend::BindConfigurationLibrary(); status != 0)
    return status;
  backend::BindModularInstrumentLibrary();
  backend::BindVisaNameLibrary();
  if (const auto query = backend::ConfigurationEntries().IviIni_ConfigurationChanged.Get()) {
    query(handle, &configurationChanged);
  }
  const bool modularCurrent = backend::ModularViewIsCurrent(1);
  const bool visaRefreshNeeded = backend::VisaRefreshNeeded();
  // The library hands "refresh needed" out once: the control's next request must read
  // the names again all the same, or a program that polls this would take the change
  // from the control for good.
  if (visaRefreshNeeded) backend::NoteVisaChangeTaken();
  if (changed == nullptr) return 0;
  *changed = (configurationChanged != 0 || !modularCurrent || visaRefreshNeeded) ? 1 : 0;
  return 0;
}

}  // namespace

extern "C" {

int32_t IviIni_OpenIniFile(void* first, IviConfigHandle* handle) {
  return backend::QueryBoundary([&] {
    // Not bound: the modular-instrument library is left alone.
    if (const int32_t status = backend::BindConfigurationLibrary(); status != 0)
      return status;
    const int32_t status =
        Forward(&ConfigurationEntryPoints::IviIni_OpenIniFile, first, handle);
    backend::BindModularInstrumentLibrary();
    // The library's own status: 0 after a failed open would tell the caller that the
    // handle it holds is valid.
    return status;
  });
}

int32_t IviIni_ConfigurationChanged(IviConfigHandle handle, uint8_t* changed) {
  return backend::QueryBoundary([&] { return CombineChanges(handle, changed); });
}

int32_t IviIni_ReloadConfiguration(IviConfigHandle handle) {
  return Forward(&ConfigurationEntryPoints::IviIni_ReloadConfiguration, handle);
}

int32_t IviIni_CloseIniFile(IviConfigHandle handle, uint8_t flag) {
  return backend::QueryBoundary([&] {
    const int32_t bound = backend::BindConfigurationLibrary();
    // Closing any store closes the one session the whole process shares, whether or not
    // the configuration library is there.
    backend::CloseModularSession();
    if (bound != 0) return bound;
    return Forward(&ConfigurationEntryPoints::IviIni_CloseIniFile, handle, flag);
  });
}

int32_t IviIni_GetNumberOfLogicalNames(IviConfigHandle handle, int32_t* count) {
  // No binding here: the count is only asked for after an export or the warm-up bound the
  // library, and an unbound library reads as an empty store.
  if (!backend::ConfigurationLibraryBound()) return 0;
  return Forward(&ConfigurationEntryPoints::IviIni_GetNumberOfLogicalNames, handle,
                 count);
}

int32_t IviIni_GetNthLogicalName(IviConfigHandle handle, int32_t index,
                                 const char** name) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetNthLogicalName, handle, index,
                 name);
}

int32_t IviIni_GetLogicalNameVI(IviConfigHandle handle, const char* logicalName,
                                char* buffer, int32_t size) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetLogicalNameVI, handle, logicalName,
                 buffer, size);
}

int32_t IviIni_GetVIDriver(IviConfigHandle handle, const char* viName, char* buffer,
                           int32_t size) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetVIDriver, handle, viName, buffer,
                 size);
}

int32_t IviIni_GetDriverClass(IviConfigHandle handle, const char* driverName,
                              char* buffer, int32_t size) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetDriverClass, handle, driverName,
                 buffer, size);
}

int32_t IviIni_GetDriverClassCount(void* first, void* second, void* third) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetDriverClassCount, first, second,
                 third);
}

int32_t IviIni_GetDriverClassByIndex(void* first, void* second, int32_t third,
                                     void* fourth, int32_t fifth) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetDriverClassByIndex, first, second,
                 third, fourth, fifth);
}

int32_t IviIni_GetDriverPrefix(IviConfigHandle handle, const char* driverName,
                               char* buffer, int32_t size) {
  return Forward(&ConfigurationEntryPoints::IviIni_GetDriverPrefix, handle, driverName,
                 buffer, size);
}

}  // extern "C"
