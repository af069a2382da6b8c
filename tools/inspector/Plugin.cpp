// Loading the plug-in and looking up its exports.
#include "tools/inspector/Plugin.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <type_traits>

namespace inspector {
namespace {

// The system's text for an error code, with the file named where the text has "%1".
std::string SystemMessage(DWORD code, const std::string& file) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (const size_t insert = message.find("%1"); insert != std::string::npos) {
    message.replace(insert, 2, file);
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

std::unique_ptr<PluginExports> LoadPlugin(const std::string& path, std::string* error) {
  // Deliberately never released (see the header), so no owner frees it.
  const HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    *error = "cannot load " + path + " (" + SystemMessage(GetLastError(), path) + ")";
    return nullptr;
  }
  auto exports = std::make_unique<PluginExports>();
  std::string missing;
  const auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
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
    FreeLibrary(module);  // nothing of it has run yet
    *error = path + " is not the ivinames plug-in: it lacks the export" +
             (missing.find(',') == std::string::npos ? " " : "s ") + missing;
    return nullptr;
  }
  return exports;
}

std::string LoadedBackends() {
  std::string report;
  for (const char* library : {"stalwen.dll", "stalwen_visa.dll", "zoModInst_64.dll"}) {
    char path[MAX_PATH] = {};
    const HMODULE module = GetModuleHandleA(library);
    const DWORD length = module != nullptr ? GetModuleFileNameA(module, path, sizeof path) : 0;
    report += "  " + std::string(library) + ": " +
              (length > 0 && length < sizeof path ? std::string(path, length) : "not loaded") +
              "\n";
  }
  return report;
}

}  // namespace inspector
