// A stand-in for one back-end library, chosen at build time by IVINAMES_STAND_IN_LIBRARY
// (0 configuration "stalwen.dll", 1 VISA names "stalwen_visa.dll", 2 modular
// instruments "zoModInst_64.dll", the values of IviNamesBackendLibrary). Every entry
// point forwards its arguments unchanged to the hub of the main program (BackendHub.h).
//
// A variant that lacks one entry point is built with that name defined to
// <name>_Omitted: the function is then exported under the other name only, so a look-up
// of the real name fails while everything else stays the same.
#include "tools/Exported.h"
#include "tools/backends/BackendHub.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <type_traits>

#ifndef IVINAMES_STAND_IN_LIBRARY
#error "IVINAMES_STAND_IN_LIBRARY must name the library to stand in for"
#endif

namespace {

const IviNamesBackendHubTable* Hub() {
  // Looked up on every call: it is cheap, and the hub may come and go with the program
  // that offers it.
#if defined(_WIN32)
  FARPROC hub = GetProcAddress(GetModuleHandleA(nullptr), kIviNamesBackendHubExport);
  return reinterpret_cast<const IviNamesBackendHubTable*>(reinterpret_cast<void*>(hub));
#else
  // The main program comes first in the global scope.
  return static_cast<const IviNamesBackendHubTable*>(
      dlsym(RTLD_DEFAULT, kIviNamesBackendHubExport));
#endif
}

template <typename Function, typename... Arguments>
int32_t Forward(Function IviNamesBackendHubTable::*entryPoint, Arguments... arguments) {
  const IviNamesBackendHubTable* hub = Hub();
  const Function function = hub != nullptr ? hub->*entryPoint : nullptr;
  return function != nullptr ? function(arguments...) : kIviNamesNoHubStatus;
}

void Notify(IviNamesLibraryEventFunction IviNamesBackendHubTable::*event) {
  const IviNamesBackendHubTable* hub = Hub();
  if (hub != nullptr && hub->*event != nullptr) (hub->*event)(IVINAMES_STAND_IN_LIBRARY);
}

}  // namespace

#define IVINAMES_FORWARD(name, ...) Forward(&IviNamesBackendHubTable::name, __VA_ARGS__)
#define IVINAMES_FORWARD0(name) Forward(&IviNamesBackendHubTable::name)
#define IVINAMES_CHECK_SIGNATURE(name) \
  static_assert(std::is_same_v<decltype(&name), name##Function>, #name);

extern "C" {

#if IVINAMES_STAND_IN_LIBRARY == 0

IVINAMES_EXPORTED int32_t IviIni_OpenIniFile(void* first, IviConfigHandle* handle) {
  return IVINAMES_FORWARD(IviIni_OpenIniFile, first, handle);
}
IVINAMES_EXPORTED int32_t
    IviIni_ConfigurationChanged(IviConfigHandle handle, uint8_t* changed) {
  return IVINAMES_FORWARD(IviIni_ConfigurationChanged, handle, changed);
}
IVINAMES_EXPORTED int32_t IviIni_ReloadConfiguration(IviConfigHandle handle) {
  return IVINAMES_FORWARD(IviIni_ReloadConfiguration, handle);
}
IVINAMES_EXPORTED int32_t IviIni_CloseIniFile(IviConfigHandle handle, uint8_t flag) {
  return IVINAMES_FORWARD(IviIni_CloseIniFile, handle, flag);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetNumberOfLogicalNames(IviConfigHandle handle, int32_t* count) {
  return IVINAMES_FORWARD(IviIni_GetNumberOfLogicalNames, handle, count);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetNthLogicalName(IviConfigHandle handle, int32_t index, const char** name) {
  return IVINAMES_FORWARD(IviIni_GetNthLogicalName, handle, index, name);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetLogicalNameVI(IviConfigHandle handle, const char* logicalName, char* buffer,
                            int32_t size) {
  return IVINAMES_FORWARD(IviIni_GetLogicalNameVI, handle, logicalName, buffer, size);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetVIDriver(IviConfigHandle handle, const char* viName, char* buffer,
                       int32_t size) {
  return IVINAMES_FORWARD(IviIni_GetVIDriver, handle, viName, buffer, size);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetDriverClass(IviConfigHandle handle, const char* driverName, char* buffer,
                          int32_t size) {
  return IVINAMES_FORWARD(IviIni_GetDriverClass, handle, driverName, buffer, size);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetDriverClassCount(void* first, void* second, void* third) {
  return IVINAMES_FORWARD(IviIni_GetDriverClassCount, first, second, third);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetDriverClassByIndex(void* first, void* second, int32_t third, void* fourth,
                                 int32_t fifth) {
  return IVINAMES_FORWARD(IviIni_GetDriverClassByIndex, first, second, third, fourth,
                          fifth);
}
IVINAMES_EXPORTED int32_t
    IviIni_GetDriverPrefix(IviConfigHandle handle, const char* driverName, char* buffer,
                           int32_t size) {
  return IVINAMES_FORWARD(IviIni_GetDriverPrefix, handle, driverName, buffer, size);
}
IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_CHECK_SIGNATURE)

#elif IVINAMES_STAND_IN_LIBRARY == 1

IVINAMES_EXPORTED int32_t
    IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list) {
  return IVINAMES_FORWARD(IviIni_GetNumberOfVisaNames, count, firstName, list);
}
IVINAMES_EXPORTED int32_t IviIni_GetNextVisaName(uint32_t list, char* name) {
  return IVINAMES_FORWARD(IviIni_GetNextVisaName, list, name);
}
IVINAMES_EXPORTED int32_t IviIni_CloseVisaNameList(uint32_t list) {
  return IVINAMES_FORWARD(IviIni_CloseVisaNameList, list);
}
IVINAMES_EXPORTED int32_t IviIni_GetVisaRefreshNeeded(uint16_t* needed) {
  return IVINAMES_FORWARD(IviIni_GetVisaRefreshNeeded, needed);
}
IVINAMES_EXPORTED int32_t IviIni_InitializeRsrcMgr(void) {
  return IVINAMES_FORWARD0(IviIni_InitializeRsrcMgr);
}
IVINAMES_EXPORTED int32_t IviIni_GetRsrcMgr(void) {
  return IVINAMES_FORWARD0(IviIni_GetRsrcMgr);
}
IVINAMES_EXPORTED int32_t IviIni_CleanupRsrcMgr(void) {
  return IVINAMES_FORWARD0(IviIni_CleanupRsrcMgr);
}
IVINAMES_VISA_ENTRY_POINTS(IVINAMES_CHECK_SIGNATURE)

#elif IVINAMES_STAND_IN_LIBRARY == 2

IVINAMES_EXPORTED int32_t
    zoModInst_OpenInstalledDevicesSession(const char* driver, uint32_t* session,
                                          int32_t* count) {
  return IVINAMES_FORWARD(zoModInst_OpenInstalledDevicesSession, driver, session, count);
}
IVINAMES_EXPORTED int32_t
    zoModInst_GetInstalledDeviceAttributeViString(uint32_t session, int32_t index,
                                                  int32_t attribute, int32_t size,
                                                  char* buffer) {
  return IVINAMES_FORWARD(zoModInst_GetInstalledDeviceAttributeViString, session, index,
                          attribute, size, buffer);
}
IVINAMES_EXPORTED int32_t
    zoModInst_GetInstalledDeviceAttributeViInt32(uint32_t session, int32_t index,
                                                 int32_t attribute, int32_t* value) {
  return IVINAMES_FORWARD(zoModInst_GetInstalledDeviceAttributeViInt32, session, index,
                          attribute, value);
}
IVINAMES_EXPORTED int32_t zoModInst_CloseInstalledDevicesSession(uint32_t session) {
  return IVINAMES_FORWARD(zoModInst_CloseInstalledDevicesSession, session);
}
IVINAMES_EXPORTED int32_t
    zoModInst_IsConfigurationCurrent(uint32_t session, uint16_t* current) {
  return IVINAMES_FORWARD(zoModInst_IsConfigurationCurrent, session, current);
}
IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_CHECK_SIGNATURE)

#else
#error "IVINAMES_STAND_IN_LIBRARY must be 0, 1 or 2"
#endif

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Only counting happens here: this runs under the loader lock.
  if (reason == DLL_PROCESS_ATTACH) {
    Notify(&IviNamesBackendHubTable::libraryLoaded);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // A release, not the end of the process (whose hub may already be gone).
    Notify(&IviNamesBackendHubTable::libraryUnloaded);
  }
  return TRUE;
}
#else
// The same events from the ELF constructor and destructor, which also run under the
// loader's lock. The destructor cannot tell a release from the end of the process; at
// the end, the hub's counters (plain atomics that are never destroyed) still count.
__attribute__((constructor)) static void StandInLoaded() {
  Notify(&IviNamesBackendHubTable::libraryLoaded);
}
__attribute__((destructor)) static void StandInUnloaded() {
  Notify(&IviNamesBackendHubTable::libraryUnloaded);
}
#endif

}  // extern "C"
