// ivinames.dll loaded as the host loads it, by LoadLibraryA, from a full path so that
// the file named is the file loaded, with the exports that the inspector calls looked
// up by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/BackendSignatures.h"
#include "hostbind/HostSignatures.h"
#include "tools/inspector/SystemText.h"

namespace inspector {

extern "C" {
typedef uint32_t (*GetIOControlNamesFunction)(uint32_t applicationReference,
                                              const unsigned char* controlType, void* unused,
                                              KdRawHandle* result, void* attributes, int32_t mode);
typedef int32_t (*IviIni_GetNumberOfModularInstrumentsFunction)(void* first, int32_t* count);
typedef int32_t (*IviIni_GetModularInstrumentAttributeFunction)(void* first, int32_t index,
                                                                char* buffer);
}

// The plug-in's exports that the inspector uses.
struct PluginExports {
  GetIOControlNamesFunction GetIOControlNames = nullptr;
  IviIni_OpenIniFileFunction IviIni_OpenIniFile = nullptr;
  IviIni_CloseIniFileFunction IviIni_CloseIniFile = nullptr;
  IviIni_GetNumberOfLogicalNamesFunction IviIni_GetNumberOfLogicalNames = nullptr;
  IviIni_GetNthLogicalNameFunction IviIni_GetNthLogicalName = nullptr;
  IviIni_GetLogicalNameVIFunction IviIni_GetLogicalNameVI = nullptr;
  IviIni_GetVIDriverFunction IviIni_GetVIDriver = nullptr;
  IviIni_GetDriverClassFunction IviIni_GetDriverClass = nullptr;
  IviIni_GetDriverPrefixFunction IviIni_GetDriverPrefix = nullptr;
  IviIni_GetNumberOfModularInstrumentsFunction IviIni_GetNumberOfModularInstruments = nullptr;
  IviIni_GetModularInstrumentAttributeFunction IviIni_GetModularInstrumentName = nullptr;
  IviIni_GetModularInstrumentAttributeFunction IviIni_GetModularInstrumentClass = nullptr;
  IviIni_GetModularInstrumentAttributeFunction IviIni_GetModularInstrumentPrefix = nullptr;
  IviIni_GetNumberOfVisaNamesFunction IviIni_GetNumberOfVisaNames = nullptr;
  IviIni_GetNextVisaNameFunction IviIni_GetNextVisaName = nullptr;
  IviIni_CloseVisaNameListFunction IviIni_CloseVisaNameList = nullptr;

  PluginExports() = default;
  PluginExports(const PluginExports&) = delete;
  PluginExports& operator=(const PluginExports&) = delete;
  // Lets go of the plug-in and waits, a few seconds at most, until its detached workers
  // (each holds the module until it ends) have ended too: under Wine a process that ends
  // while such a worker is still finishing now and then crashes on its way out.
  ~PluginExports();

  LoadedModule module;
};

// Loads the plug-in from `path` (a relative path is taken from the current folder;
// empty: ivinames.dll beside the program) and looks up every export above. Null, with
// the reason in `error`, when the file cannot be loaded or lacks an export. The plug-in
// stays loaded while the exports are held. `loadedPath` receives the full path of the
// module that was loaded.
std::unique_ptr<PluginExports> LoadPlugin(const std::string& path, std::string* loadedPath,
                                          std::string* error);

}  // namespace inspector
