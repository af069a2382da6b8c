// The flat query API that programs in the host call: the `IviIni_` exports, each named
// like the back-end entry point it forwards to and taking that entry point's arguments.
// Those of the configuration store are in ConfigurationQueries.cpp, those of the
// modular-instrument devices and the VISA resource names in ModularAndVisaQueries.cpp;
// plugin/ivinames.def lists them all. Each returns a status: -1 when its library cannot
// be bound, otherwise the library's own, unchanged.
#pragma once

#include <cstdint>

#include "backend/BackendSignatures.h"

extern "C" {

// The configuration store's: the configuration library's entry points, one export each
// (the list in BackendSignatures.h).
#define IVINAMES_DECLARE_EXPORT(name, parameters, arguments) int32_t name parameters;
IVINAMES_CONFIGURATION_SIGNATURES(IVINAMES_DECLARE_EXPORT)
#undef IVINAMES_DECLARE_EXPORT

// `first` is not read. Device indexes are 0-based; the buffer must hold the attribute.
int32_t IviIni_GetNumberOfModularInstruments(void* first, int32_t* count);
int32_t IviIni_GetModularInstrumentName(void* first, int32_t index, char* buffer);
int32_t IviIni_GetModularInstrumentClass(void* first, int32_t index, char* buffer);
int32_t IviIni_GetModularInstrumentPrefix(void* first, int32_t index, char* buffer);

int32_t IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list);
int32_t IviIni_GetNextVisaName(uint32_t list, char* name);
int32_t IviIni_CloseVisaNameList(uint32_t list);

}  // extern "C"
