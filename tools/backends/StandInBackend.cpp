// A stand-in for one back-end library, chosen at build time by IVINAMES_STAND_IN_LIBRARY
// (0 configuration "stalwen.dll", 1 VISA names "stalwen_visa.dll", 2 modular
// instruments "zoModInst_64.dll", the values of IviNamesBackendLibrary). Every entry
// point of that library's signature list forwards its arguments unchanged to the hub of
// the main program (BackendHub.h).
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

// Each entry point of the library's list (backend/BackendSignatures.h), passing its
// arguments on unchanged.
#define IVINAMES_PASSED_ON(...) __VA_OPT__(, ) __VA_ARGS__
#define IVINAMES_FORWARDER(name, parameters, arguments)                    \
  IVINAMES_EXPORTED int32_t name parameters {                              \
    return Forward(&IviNamesBackendHubTable::name IVINAMES_PASSED_ON arguments); \
  }

extern "C" {

#if IVINAMES_STAND_IN_LIBRARY == 0
IVINAMES_CONFIGURATION_SIGNATURES(IVINAMES_FORWARDER)
#elif IVINAMES_STAND_IN_LIBRARY == 1
IVINAMES_VISA_SIGNATURES(IVINAMES_FORWARDER)
#elif IVINAMES_STAND_IN_LIBRARY == 2
IVINAMES_MODULAR_SIGNATURES(IVINAMES_FORWARDER)
#else
#error "IVINAMES_STAND_IN_LIBRARY must be 0, 1 or 2"
#endif

#undef IVINAMES_FORWARDER
#undef IVINAMES_PASSED_ON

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
