// The hub through which the stand-in back-end libraries answer.
//
// Each stand-in DLL (StandInBackend.cpp) forwards every entry point, unchanged, to the
// function of the same name in the hub that the main program exports as data under
// kIviNamesBackendHubExport: GetProcAddress(GetModuleHandleA(NULL), that name) is the
// address of one IviNamesBackendHubTable. A program without a hub, or a hub whose
// function is null, gets kIviNamesNoHubStatus from every entry point. The table is
// plain C so that any program (a test, a tool that serves a sample lab) can offer one.
#pragma once

#include <stdint.h>

#include "backend/BackendSignatures.h"

extern "C" {

// Which stand-in library an event comes from.
enum IviNamesBackendLibrary {
  kIviNamesConfigurationLibrary = 0,
  kIviNamesVisaLibrary = 1,
  kIviNamesModularLibrary = 2,
};

// Called from DllMain under the loader lock: it may only count.
typedef void (*IviNamesLibraryEventFunction)(int32_t library);

struct IviNamesBackendHubTable {
  IviNamesLibraryEventFunction libraryLoaded;  // PROCESS_ATTACH
  IviNamesLibraryEventFunction
      libraryUnloaded;  // PROCESS_DETACH by a release, not at exit
#define IVINAMES_HUB_FIELD(name) name##Function name;
  IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_HUB_FIELD)
  IVINAMES_VISA_ENTRY_POINTS(IVINAMES_HUB_FIELD)
  IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_HUB_FIELD)
#undef IVINAMES_HUB_FIELD
};

}  // extern "C"

inline constexpr char kIviNamesBackendHubExport[] = "IviNamesBackendHub";
inline constexpr int32_t kIviNamesNoHubStatus = static_cast<int32_t>(0xBFFA4000u);
