// Looking for the back-end libraries as the loader looks for a bare name.
#include "tools/inspector/Backends.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "backend/BackendSignatures.h"
#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

#define IVINAMES_NAME(name) #name,
constexpr const char* kConfigurationEntryPoints[] = {
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_NAME)};
constexpr const char* kVisaEntryPoints[] = {IVINAMES_VISA_ENTRY_POINTS(IVINAMES_NAME)};
constexpr const char* kModularEntryPoints[] = {IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_NAME)};
#undef IVINAMES_NAME

struct Known {
  const char* file;
  const char* const* entryPoints;
  size_t count;
  const char* consequence;
};

const Known kLibraries[] = {
    {"stalwen.dll", kConfigurationEntryPoints, std::size(kConfigurationEntryPoints),
     "the control shows no logical names, and the store queries answer -1"},
    {"stalwen_visa.dll", kVisaEntryPoints, std::size(kVisaEntryPoints),
     "the control shows no VISA names, and the VISA queries answer -1"},
    {"zoModInst_64.dll", kModularEntryPoints, std::size(kModularEntryPoints),
     "the control shows no modular instruments, and the device queries answer -1"},
};

std::string WithoutSlash(std::string folder) {
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

// The folders that LoadLibraryA searches for a bare name, in order: the program's
// folder, the system folders, the current folder, then PATH.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  const auto add = [&](std::string folder) {
    folder = WithoutSlash(std::move(folder));
    if (folder.empty()) return;
    for (const std::string& known : folders) {
      if (SameName(known, folder)) return;
    }
    folders.push_back(std::move(folder));
  };
  char text[MAX_PATH];
  add(ProgramFolder());
  if (const UINT n = GetSystemDirectoryA(text, sizeof text); n > 0 && n < sizeof text) add(text);
  if (const UINT n = GetWindowsDirectoryA(text, sizeof text); n > 0 && n < sizeof text) {
    add(std::string(text, n) + "\\System");
    add(std::string(text, n));
  }
  if (const DWORD n = GetCurrentDirectoryA(sizeof text, text); n > 0 && n < sizeof text) {
    add(text);
  }
  const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
  std::string path(size, '\0');
  path.resize(GetEnvironmentVariableA("PATH", path.data(), size));
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find(';', at), path.size());
    add(path.substr(at, end - at));
    at = end + 1;
  }
  return folders;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::vector<BackendLibrary> FindBackends() {
  const std::vector<std::string> folders = SearchFolders();
  std::vector<BackendLibrary> libraries;
  for (const Known& known : kLibraries) {
    BackendLibrary library;
    library.file = known.file;
    library.lookedIn = folders;
    // Never released: the plug-in loads the same module by name and keeps it.
    const HMODULE module = LoadLibraryA(known.file);
    if (module == nullptr) {
      const DWORD code = GetLastError();
      std::string present;
      for (const std::string& folder : folders) {
        if (present.empty() && IsFile(folder + "\\" + known.file)) present = folder;
      }
      if (present.empty()) {
        library.problem = "not found";
      } else {
        library.identity = IdentifyFile(present + "\\" + known.file);
        library.problem = "found in " + present + " but cannot be loaded (" +
                          SystemMessage(code, known.file) + ")" +
                          WrongBitsText(library.identity);
      }
    } else {
      library.path = ModulePath(module);
      library.identity = IdentifyFile(library.path);
      for (size_t i = 0; i < known.count; ++i) {
        if (GetProcAddress(module, known.entryPoints[i]) == nullptr) {
          library.missing.push_back(known.entryPoints[i]);
        }
      }
      if (!library.missing.empty()) {
        library.problem = "lacks ";
        for (size_t i = 0; i < library.missing.size(); ++i) {
          library.problem += (i > 0 ? ", " : "") + library.missing[i];
        }
        library.problem += ", so the plug-in leaves it unbound";
      }
    }
    if (!library.Usable()) library.consequence = known.consequence;
    libraries.push_back(std::move(library));
  }
  return libraries;
}

}  // namespace inspector
