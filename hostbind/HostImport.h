// The binding cache of one host function: up to eight resolutions, one per host module,
// each claimed lock-free. Records are constant-initialised (all slots free, the name
// filled in) so that nothing runs when the library loads.
#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <cstdint>

namespace hostbind {

struct HostImportSlot {
  std::atomic<platform::Module> module{nullptr};  // null while the slot is free
  std::atomic<uint64_t> key{0};                   // HostModuleKey, zero-extended; 0 = free
  std::atomic<platform::Symbol> address{nullptr};
};

struct HostImport {
  constexpr explicit HostImport(const char* exportName) : name(exportName) {}

  HostImportSlot slots[8];
  const char* name;
};

// The host module to resolve against for the calling thread, or null.
platform::Module FindHostModule();

// The module key: the image-version word of the loaded module.
uint64_t HostModuleKey(platform::Module module);

// The cached or newly resolved address of the import in `module`, or null when no slot
// could be used or the module does not export the name.
platform::Symbol LookUpSlot(HostImport& import, platform::Module module, uint64_t key);

// The import's address in the current host module. Never returns without one: it shows
// the fatal box and ends the process instead.
platform::Symbol ResolveHostFunction(HostImport& import);

}  // namespace hostbind
