// PROVISIONAL: resolves in the main program without a cache, until the real binding
// cache replaces this file.
#include "hostbind/HostImport.h"

namespace hostbind {

platform::Module FindHostModule() { return platform::MainModule(); }

uint64_t HostModuleKey(platform::Module module) {
  return platform::ModuleImageVersionWord(module);
}

platform::Symbol LookUpSlot(HostImport& import, platform::Module module, uint64_t) {
  return platform::FindExport(module, import.name);
}

platform::Symbol ResolveHostFunction(HostImport& import) {
  platform::Module module = FindHostModule();
  if (module == nullptr) platform::FatalError("kandrov.lib was not called from a Kandro process.");
  platform::Symbol address = LookUpSlot(import, module, HostModuleKey(module));
  if (address == nullptr) platform::FatalError("unresolved host function");
  return address;
}

}  // namespace hostbind
