// Looking for the back-end libraries as the plug-in looks for them.
#include "tools/inspector/Backends.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "backend/BackendSignatures.h"
#include "platform/Platform.h"
#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

struct Known {
  const char* file;
  const char* const* entryPoints;
  size_t count;
  const char* consequence;
};

// FindBackends reports the libraries in this order.
const Known kLibraries[] = {
    {kConfigurationLibraryFile, kConfigurationEntryPointNames, std::size(kConfigurationEntryPointNames),
     "the control shows no logical names, and the store queries answer -1"},
    {kVisaLibraryFile, kVisaEntryPointNames, std::size(kVisaEntryPointNames),
     "the control shows no VISA names, and the VISA queries answer -1"},
    {kModularLibraryFile, kModularEntryPointNames, std::size(kModularEntryPointNames),
     "the control shows no modular instruments, and the device queries answer -1"},
};

}  // namespace

std::vector<BackendLibrary> FindBackends() {
  const std::vector<std::string> folders = platform::LibrarySearchFolders();
  std::vector<BackendLibrary> libraries;
  for (const Known& known : kLibraries) {
    BackendLibrary library;
    library.file = known.file;
    library.lookedIn = folders;
    uint32_t code = 0;
    LoadedModule module = LoadedModule::LoadAsThePlugin(known.file, &code);
    if (!module) {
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
      library.path = module.Path();
      library.identity = IdentifyFile(library.path);
      for (size_t i = 0; i < known.count; ++i) {
        if (module.Export(known.entryPoints[i]) == nullptr) {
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
      module.Keep();  // the plug-in loads the same module by name and keeps it
    }
    if (!library.Usable()) library.consequence = known.consequence;
    libraries.push_back(std::move(library));
  }
  return libraries;
}

}  // namespace inspector
