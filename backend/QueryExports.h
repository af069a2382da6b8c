// The flat query API that programs in the host call: the `IviIni_` exports, each named
// like the back-end entry point it forwards to and taking that entry point's arguments.
// Those of the configuration store are in ConfigurationQueries.cpp, those of the
// modular-instrument devices and the VISA resource names in ModularAndVisaQueries.cpp;
// plugin/ivinames.def lists them all. Each returns a status: -1 when its library cannot be
// bound, otherwise the library's own, unchanged.
#pragma once

#include <cstdint>

#include "backend/BackendSignatures.h"

extern "C" {

int32_t IviIni_OpenIniFile(void* first, IviConfigHandle* handle);
int32_t IviIni_ConfigurationChanged(IviConfigHandle handle, uint8_t* changed);
int32_t IviIni_ReloadConfiguration(IviConfigHandle handle);
int32_t IviIni_CloseIniFile(IviConfigHandle handle, uint8_t flag);
int32_t IviIni_GetNumberOfLogicalNames(IviConfigHandle handle, int32_t* count);
int32_t IviIni_GetNthLogicalName(IviConfigHandle handle, int32_t index,
                                 const char** name);
int32_t IviIni_GetLogicalNameVI(IviConfigHandle handle, const char* logicalName,
                                char* buffer, int32_t size);
int32_t IviIni_GetVIDriver(IviConfigHandle handle, const char* viName, char* buffer,
                           int32_t size);
int32_t IviIni_GetDriverClass(IviConfigHandle handle, const char* driverName,
                              char* buffer, int32_t size);
int32_t IviIni_GetDriverClassCount(void* first, void* second, void* third);
int32_t IviIni_GetDriverClassByIndex(void* first, void* second, int32_t third,
                                     void* fourth, int32_t fifth);
int32_t IviIni_GetDriverPrefix(IviConfigHandle handle, const char* driverName,
                               char* buffer, int32_t size);

// `first` is not read. Device indexes are 0-based; the buffer must hold the attribute.
int32_t IviIni_GetNumberOfModularInstruments(void* first, int32_t* count);
int32_t IviIni_GetModularInstrumentName(void* first, int32_t index, char* buffer);
int32_t IviIni_GetModularInstrumentClass(void* first, int32_t index, char* buffer);
int32_t IviIni_GetModularInstrumentPrefix(void* first, int32_t index, char* buffer);

int32_t IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list);
int32_t IviIni_GetNextVisaName(uint32_t list, char* name);
int32_t IviIni_CloseVisaNameList(uint32_t list);

}  // extern "C"
