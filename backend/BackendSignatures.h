// The C signatures of the back-end libraries' entry points, as the system calls them and
// as every stand-in library defines them: one list per library, in the order in which
// they are looked up, each row X(name, parameters, arguments) with the entry point's
// parameter list and those parameters' names as a call passes them on. Every entry
// point returns int32_t; its pointer type is <name>Function.
//
// Adding an entry point is adding its row here; the system binds it by its name
// (backend/EntryPoints.h), and the stand-ins forward and log it from the row
// (tools/backends): only the stand-in's behaviour is written by hand.
#pragma once

#include <cstdint>

extern "C" {
typedef void* IviConfigHandle;
}

// Configuration library "stalwen.dll".
#define IVINAMES_CONFIGURATION_LIST(X, F)                                                  \
  F(X, IviIni_OpenIniFile, (void* first, IviConfigHandle* handle), (first, handle))        \
  F(X, IviIni_ConfigurationChanged, (IviConfigHandle handle, uint8_t* changed),            \
    (handle, changed))                                                                     \
  F(X, IviIni_ReloadConfiguration, (IviConfigHandle handle), (handle))                     \
  F(X, IviIni_CloseIniFile, (IviConfigHandle handle, uint8_t flag), (handle, flag))        \
  F(X, IviIni_GetNumberOfLogicalNames, (IviConfigHandle handle, int32_t* count),           \
    (handle, count))                                                                       \
  F(X, IviIni_GetNthLogicalName, (IviConfigHandle handle, int32_t index, const char** name), \
    (handle, index, name))                                                                 \
  F(X, IviIni_GetLogicalNameVI,                                                            \
    (IviConfigHandle handle, const char* logicalName, char* buffer, int32_t size),        \
    (handle, logicalName, buffer, size))                                                   \
  F(X, IviIni_GetVIDriver,                                                                 \
    (IviConfigHandle handle, const char* viName, char* buffer, int32_t size),             \
    (handle, viName, buffer, size))                                                        \
  F(X, IviIni_GetDriverClass,                                                              \
    (IviConfigHandle handle, const char* driverName, char* buffer, int32_t size),         \
    (handle, driverName, buffer, size))                                                    \
  F(X, IviIni_GetDriverClassCount, (void* first, void* second, void* third),               \
    (first, second, third))                                                                \
  F(X, IviIni_GetDriverClassByIndex,                                                       \
    (void* first, void* second, int32_t third, void* fourth, int32_t fifth),              \
    (first, second, third, fourth, fifth))                                                 \
  F(X, IviIni_GetDriverPrefix,                                                             \
    (IviConfigHandle handle, const char* driverName, char* buffer, int32_t size),         \
    (handle, driverName, buffer, size))

// VISA-name library "stalwen_visa.dll".
#define IVINAMES_VISA_LIST(X, F)                                                           \
  F(X, IviIni_GetNumberOfVisaNames, (int32_t* count, char* firstName, uint32_t* list),     \
    (count, firstName, list))                                                              \
  F(X, IviIni_GetNextVisaName, (uint32_t list, char* name), (list, name))                  \
  F(X, IviIni_CloseVisaNameList, (uint32_t list), (list))                                  \
  F(X, IviIni_GetVisaRefreshNeeded, (uint16_t* needed), (needed))                          \
  F(X, IviIni_InitializeRsrcMgr, (void), ())                                               \
  F(X, IviIni_GetRsrcMgr, (void), ())                                                      \
  F(X, IviIni_CleanupRsrcMgr, (void), ())

// Modular-instrument library "zoModInst_64.dll".
#define IVINAMES_MODULAR_LIST(X, F)                                                        \
  F(X, zoModInst_OpenInstalledDevicesSession,                                              \
    (const char* driver, uint32_t* session, int32_t* count), (driver, session, count))    \
  F(X, zoModInst_GetInstalledDeviceAttributeViString,                                      \
    (uint32_t session, int32_t index, int32_t attribute, int32_t size, char* buffer),     \
    (session, index, attribute, size, buffer))                                             \
  F(X, zoModInst_GetInstalledDeviceAttributeViInt32,                                       \
    (uint32_t session, int32_t index, int32_t attribute, int32_t* value),                 \
    (session, index, attribute, value))                                                    \
  F(X, zoModInst_CloseInstalledDevicesSession, (uint32_t session), (session))              \
  F(X, zoModInst_IsConfigurationCurrent, (uint32_t session, uint16_t* current),            \
    (session, current))

// The lists as X(name) ...
#define IVINAMES_NAME_OF(X, name, parameters, arguments) X(name)
#define IVINAMES_CONFIGURATION_ENTRY_POINTS(X) IVINAMES_CONFIGURATION_LIST(X, IVINAMES_NAME_OF)
#define IVINAMES_VISA_ENTRY_POINTS(X) IVINAMES_VISA_LIST(X, IVINAMES_NAME_OF)
#define IVINAMES_MODULAR_ENTRY_POINTS(X) IVINAMES_MODULAR_LIST(X, IVINAMES_NAME_OF)
// ... and as X(name, parameters, arguments).
#define IVINAMES_SIGNATURE_OF(X, name, parameters, arguments) X(name, parameters, arguments)
#define IVINAMES_CONFIGURATION_SIGNATURES(X) \
  IVINAMES_CONFIGURATION_LIST(X, IVINAMES_SIGNATURE_OF)
#define IVINAMES_VISA_SIGNATURES(X) IVINAMES_VISA_LIST(X, IVINAMES_SIGNATURE_OF)
#define IVINAMES_MODULAR_SIGNATURES(X) IVINAMES_MODULAR_LIST(X, IVINAMES_SIGNATURE_OF)

// The pointer types, <name>Function.
#define IVINAMES_FUNCTION_TYPE(name, parameters, arguments) \
  typedef int32_t(*name##Function) parameters;
extern "C" {
IVINAMES_CONFIGURATION_SIGNATURES(IVINAMES_FUNCTION_TYPE)
IVINAMES_VISA_SIGNATURES(IVINAMES_FUNCTION_TYPE)
IVINAMES_MODULAR_SIGNATURES(IVINAMES_FUNCTION_TYPE)
}
#undef IVINAMES_FUNCTION_TYPE

// The entry points' names, by library, in the lists' order.
#define IVINAMES_NAME_TEXT(name) #name,
inline constexpr const char* kConfigurationEntryPointNames[] = {
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_NAME_TEXT)};
inline constexpr const char* kVisaEntryPointNames[] = {
    IVINAMES_VISA_ENTRY_POINTS(IVINAMES_NAME_TEXT)};
inline constexpr const char* kModularEntryPointNames[] = {
    IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_NAME_TEXT)};
#undef IVINAMES_NAME_TEXT

// The libraries' file names, as the system asks the loader for them.
inline constexpr char kConfigurationLibraryFile[] = "stalwen.dll";
inline constexpr char kVisaLibraryFile[] = "stalwen_visa.dll";
inline constexpr char kModularLibraryFile[] = "zoModInst_64.dll";
