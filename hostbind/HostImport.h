// The binding cache of one host function: up to eight resolutions, one per host module,
// so that each call reaches the copy of the function in the host module that the
// calling thread runs under. Records are constant-initialised (all slots free, the name
// filled in), so nothing runs when the library loads; a slot is filled on the first
// call under a module and is only ever re-pointed, never emptied.
//
// Lock-free: a free slot is claimed by compare-and-exchange of its key (0 to key), and
// every change of a slot's module or address is made by one writer at a time, which
// takes the slot's change counter from even to odd by compare-and-exchange and makes it
// even again when done. A reader trusts an address only if the counter was even and
// unchanged around its reads; otherwise it resolves the name itself. A writer that
// finds the slot taken by another writer resolves the name itself too; nobody waits.
#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <cstdint>

namespace hostbind {

struct HostImportSlot {
  std::atomic<platform::Module> module{nullptr};  // null while the slot is free
  std::atomic<uint64_t> key{0};                   // HostModuleKey, zero-extended; 0 = free
  std::atomic<platform::Symbol> address{nullptr};  // null if the module lacks the name
  std::atomic<uint64_t> sequence{0};  // changes begun and finished; odd while one runs
};

struct HostImport {
  constexpr explicit HostImport(const char* exportName) : name(exportName) {}

  HostImportSlot slots[8];  // searched in index order
  const char* name;
};

// The host module to resolve against for the calling thread, or null: the thread's
// value in the host TLS slot, else the host-module setting, else the main program if
// it exports "gKDRTVersion" or "AZNewHandle", else an already loaded "kdrt.dll", else
// an already loaded "kdffrt.dll". Never loads anything.
platform::Module FindHostModule();

// The module key: the loaded image's version word (major version in the low 16 bits,
// minor in the high 16), zero-extended. Modules with one image version share a key.
uint64_t HostModuleKey(platform::Module module);

// The address of the import in `module`, from the slot that holds `module` and `key`,
// or resolved now and stored in a slot that has `key`, has `module` or is free. Null
// when no slot could be used or the module does not export the name.
platform::Symbol LookUpSlot(HostImport& import, platform::Module module, uint64_t key);

// The import's address in the current host module. Never returns without one: it shows
// the fatal box and ends the process instead.
platform::Symbol ResolveHostFunction(HostImport& import);

}  // namespace hostbind
