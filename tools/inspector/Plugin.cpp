// Loading the plug-in and looking up its exports.
#include "tools/inspector/Plugin.h"

#include <cstdint>
#include <type_traits>

#include "tools/inspector/FileIdentity.h"
#include "tools/inspector/SystemText.h"

namespace inspector {

std::unique_ptr<PluginExports> LoadPlugin(const std::string& given, std::string* loadedPath,
                                          std::string* error) {
  const std::string path = given.empty() ? ProgramFolder() + "ivinames.dll" : FullPath(given);
  if (IsFolder(path)) {
    *error = "cannot load " + path + ": it is a folder; --dll names the plug-in file itself";
    return nullptr;
  }
  uint32_t code = 0;
  LoadedModule module = LoadedModule::Load(path, &code);
  if (!module) {
    *error = "cannot load " + path + " (" + SystemMessage(code, path) + ")" +
             WrongBitsText(IdentifyFile(path));
    return nullptr;
  }
  *loadedPath = module.Path();
  auto exports = std::make_unique<PluginExports>();
  std::string missing;
  const auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(module.Export(name));
    if (function == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
  };
#define IVINAMES_FIND(name) find(exports->name, #name);
  IVINAMES_FIND(GetIOControlNames)
  IVINAMES_FIND(IviIni_OpenIniFile)
  IVINAMES_FIND(IviIni_CloseIniFile)
  IVINAMES_FIND(IviIni_GetNumberOfLogicalNames)
  IVINAMES_FIND(IviIni_GetNthLogicalName)
  IVINAMES_FIND(IviIni_GetLogicalNameVI)
  IVINAMES_FIND(IviIni_GetVIDriver)
  IVINAMES_FIND(IviIni_GetDriverClass)
  IVINAMES_FIND(IviIni_GetDriverPrefix)
  IVINAMES_FIND(IviIni_GetNumberOfModularInstruments)
  IVINAMES_FIND(IviIni_GetModularInstrumentName)
  IVINAMES_FIND(IviIni_GetModularInstrumentClass)
  IVINAMES_FIND(IviIni_GetModularInstrumentPrefix)
  IVINAMES_FIND(IviIni_GetNumberOfVisaNames)
  IVINAMES_FIND(IviIni_GetNextVisaName)
  IVINAMES_FIND(IviIni_CloseVisaNameList)
#undef IVINAMES_FIND
  if (!missing.empty()) {
    // The owner frees the module: nothing of it has run yet.
    *error = path + " is not the ivinames plug-in: it lacks the export" +
             (missing.find(',') == std::string::npos ? " " : "s ") + missing;
    return nullptr;
  }
  exports->module = std::move(module);
  return exports;
}

PluginExports::~PluginExports() {
  // A worker holds the module until it ends, and the longest ends with its back-end
  // call: a few seconds cover the sample lab's slowest; a call that never returns is
  // not waited for.
  module.FreeAndWaitUntilUnloaded(5000);
}

}  // namespace inspector
