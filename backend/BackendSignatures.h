// The C signatures of the back-end libraries' entry points, as the system calls them and
// as every stand-in library defines them. The X-lists name each library's entry points
// in the order in which they are looked up.
#pragma once

#include <cstdint>

extern "C" {

typedef void* IviConfigHandle;

// Configuration library "stalwen.dll".
typedef int32_t (*IviIni_OpenIniFileFunction)(void* first, IviConfigHandle* handle);
typedef int32_t (*IviIni_ConfigurationChangedFunction)(IviConfigHandle handle,
                                                       uint8_t* changed);
typedef int32_t (*IviIni_ReloadConfigurationFunction)(IviConfigHandle handle);
typedef int32_t (*IviIni_CloseIniFileFunction)(IviConfigHandle handle, uint8_t flag);
typedef int32_t (*IviIni_GetNumberOfLogicalNamesFunction)(IviConfigHandle handle,
                                                          int32_t* count);
typedef int32_t (*IviIni_GetNthLogicalNameFunction)(IviConfigHandle handle, int32_t index,
                                                    const char** name);
typedef int32_t (*IviIni_GetLogicalNameVIFunction)(IviConfigHandle handle,
                                                   const char* logicalName, char* buffer,
                                                   int32_t size);
typedef int32_t (*IviIni_GetVIDriverFunction)(IviConfigHandle handle, const char* viName,
                                              char* buffer, int32_t size);
typedef int32_t (*IviIni_GetDriverClassFunction)(IviConfigHandle handle,
                                                 const char* driverName, char* buffer,
                                                 int32_t size);
typedef int32_t (*IviIni_GetDriverClassCountFunction)(void* first, void* second,
                                                      void* third);
typedef int32_t (*IviIni_GetDriverClassByIndexFunction)(void* first, void* second,
                                                        int32_t third, void* fourth,
                                                        int32_t fifth);
typedef int32_t (*IviIni_GetDriverPrefixFunction)(IviConfigHandle handle,
                                                  const char* driverName, char* buffer,
                                                  int32_t size);

// VISA-name library "stalwen_visa.dll".
typedef int32_t (*IviIni_GetNumberOfVisaNamesFunction)(int32_t* count, char* firstName,
                                                       uint32_t* list);
typedef int32_t (*IviIni_GetNextVisaNameFunction)(uint32_t list, char* name);
typedef int32_t (*IviIni_CloseVisaNameListFunction)(uint32_t list);
typedef int32_t (*IviIni_GetVisaRefreshNeededFunction)(uint16_t* needed);
typedef int32_t (*IviIni_InitializeRsrcMgrFunction)(void);
typedef int32_t (*IviIni_GetRsrcMgrFunction)(void);
typedef int32_t (*IviIni_CleanupRsrcMgrFunction)(void);

// Modular-instrument library "zoModInst_64.dll".
typedef int32_t (*zoModInst_OpenInstalledDevicesSessionFunction)(const char* driver,
                                                                  uint32_t* session,
                                                                  int32_t* count);
typedef int32_t (*zoModInst_GetInstalledDeviceAttributeViStringFunction)(
    uint32_t session, int32_t index, int32_t attribute, int32_t size, char* buffer);
typedef int32_t (*zoModInst_GetInstalledDeviceAttributeViInt32Function)(
    uint32_t session, int32_t index, int32_t attribute, int32_t* value);
typedef int32_t (*zoModInst_CloseInstalledDevicesSessionFunction)(uint32_t session);
typedef int32_t (*zoModInst_IsConfigurationCurrentFunction)(uint32_t session,
                                                            uint16_t* current);

}  // extern "C"

#define IVINAMES_CONFIGURATION_ENTRY_POINTS(X) \
  X(IviIni_OpenIniFile)                        \
  X(IviIni_ConfigurationChanged)               \
  X(IviIni_ReloadConfiguration)                \
  X(IviIni_CloseIniFile)                       \
  X(IviIni_GetNumberOfLogicalNames)            \
  X(IviIni_GetNthLogicalName)                  \
  X(IviIni_GetLogicalNameVI)                   \
  X(IviIni_GetVIDriver)                        \
  X(IviIni_GetDriverClass)                     \
  X(IviIni_GetDriverClassCount)                \
  X(IviIni_GetDriverClassByIndex)              \
  X(IviIni_GetDriverPrefix)

#define IVINAMES_VISA_ENTRY_POINTS(X) \
  X(IviIni_GetNumberOfVisaNames)      \
  X(IviIni_GetNextVisaName)           \
  X(IviIni_CloseVisaNameList)         \
  X(IviIni_GetVisaRefreshNeeded)      \
  X(IviIni_InitializeRsrcMgr)         \
  X(IviIni_GetRsrcMgr)                \
  X(IviIni_CleanupRsrcMgr)

#define IVINAMES_MODULAR_ENTRY_POINTS(X)          \
  X(zoModInst_OpenInstalledDevicesSession)        \
  X(zoModInst_GetInstalledDeviceAttributeViString) \
  X(zoModInst_GetInstalledDeviceAttributeViInt32) \
  X(zoModInst_CloseInstalledDevicesSession)       \
  X(zoModInst_IsConfigurationCurrent)
