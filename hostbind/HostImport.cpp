// The binding cache beyond a call that finds its resolution in place: the search past
// the settings, the slot look-up and the reclaim of slots whose module has been
// unloaded. No lock and no allocation on any path.
//
// A slot's module and address are written only between BeginChange and FinishChange,
// by one writer at a time, and always as a pair that belongs together. So a reader that
// sees an even counter, unchanged around its reads, holds a module and the address
// resolved in that module. The key is a tag that a free-slot claim may set outside a
// change; a wrong key only costs a fresh resolution, never a wrong address.
#include "hostbind/HostImport.h"

#include "diagnostics/BindingTrace.h"

namespace hostbind {
namespace {

using detail::Read;
using detail::SlotView;

// Makes the caller the slot's one writer, provided that no change has begun since the
// counter read `seen`: the compare-and-exchange fails if the slot moved meanwhile.
bool BeginChange(HostImportSlot& slot, uint64_t seen) {
  if (seen % 2 != 0) return false;
  // acquire on success: this writer's stores follow those of the change that ended at
  // `seen`; relaxed on failure: the value read then is not used.
  return slot.sequence.compare_exchange_strong(seen, seen + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed);
}

void FinishChange(HostImportSlot& slot, uint64_t seen, platform::Module module, uint64_t key,
                  platform::Symbol address) {
  // release (each field): a reader that reads one of these values also sees the odd
  // counter set by BeginChange, and discards what it read. The address goes first, as
  // the value that the key and module complete.
  slot.address.store(address, std::memory_order_release);
  slot.key.store(key, std::memory_order_release);
  slot.module.store(module, std::memory_order_release);
  // release: publishes the three fields to every reader that reads the even counter.
  slot.sequence.store(seen + 2, std::memory_order_release);
}

platform::Symbol Resolve(const HostImport& import, platform::Module module) {
  diagnostics::TraceHostModule(module);
  return platform::FindExport(module, import.name);
}

// Resolves the name in `module` and points the slot at it, unless another writer has
// changed the slot since `seen`; the address returned is right either way.
platform::Symbol Repoint(const HostImport& import, HostImportSlot& slot, uint64_t seen,
                         platform::Module module, uint64_t key) {
  const platform::Symbol address = Resolve(import, module);
  if (BeginChange(slot, seen)) FinishChange(slot, seen, module, key, address);
  return address;
}

// Takes over the first slot whose module has been unloaded; null if there is none or
// every such slot went to another module first.
platform::Symbol ReclaimSlot(HostImport& import, platform::Module module, uint64_t key) {
  for (HostImportSlot& slot : import.slots) {
    const SlotView view = Read(slot);
    // A free slot's null module counts as the main program, which is always loaded.
    if (platform::IsModuleLoaded(view.module)) continue;
    // The claim: fails if anything, the module above all, changed since it was read.
    if (BeginChange(slot, view.sequence)) {
      const platform::Symbol address = Resolve(import, module);
      FinishChange(slot, view.sequence, module, key, address);
      return address;
    }
    const SlotView now = Read(slot);
    if (now.Holds(module, key)) return now.address;
  }
  return nullptr;
}

}  // namespace

namespace detail {

platform::Module SearchBeyondSettings() {
  uint8_t known = gMainProgramIs.load(std::memory_order_acquire);
  if (known == kMainProgramUnknown) {
    // A program's exports and its handle are fixed for the life of the process, so they
    // are looked up once rather than through the loader (and its lock) on every call.
    const platform::Module main = platform::MainModule();
    const bool host = platform::FindExport(main, "gKDRTVersion") != nullptr ||
                      platform::FindExport(main, "AZNewHandle") != nullptr;
    known = host ? kMainProgramHost : kMainProgramNoHost;
    // relaxed: published by the release below; racing threads store the same handle.
    gMainProgram.store(main, std::memory_order_relaxed);
    gMainProgramIs.store(known, std::memory_order_release);
  }
  if (known == kMainProgramHost) return gMainProgram.load(std::memory_order_relaxed);
  if (const platform::Module module = platform::LoadedModule("kdrt.dll")) return module;
  return platform::LoadedModule("kdffrt.dll");
}

}  // namespace detail

platform::Symbol LookUpSlot(HostImport& import, platform::Module module, uint64_t key) {
  for (HostImportSlot& slot : import.slots) {
    SlotView view = Read(slot);
    if (view.key == key) {
      // A slot changing under the reader may hold another module's address for this
      // module; then the reader resolves the name itself.
      if (view.module == module) return view.stable ? view.address : Resolve(import, module);
      // Another module with the same image version: the slot follows the last caller.
      return Repoint(import, slot, view.sequence, module, key);
    }
    if (view.module == module) {
      // The module came back under another key, or a writer is completing the slot.
      view = Read(slot);
      if (view.Holds(module, key)) return view.address;
      return Repoint(import, slot, view.sequence, module, key);
    }
    uint64_t free = 0;
    // relaxed: the claim only decides which thread fills the slot; what a reader may
    // use is published through the change counter.
    if (slot.key.compare_exchange_strong(free, key, std::memory_order_relaxed)) {
      return Repoint(import, slot, view.sequence, module, key);
    }
    // Another thread may have claimed and completed the slot for this module.
    view = Read(slot);
    if (view.Holds(module, key)) return view.address;
  }
  return nullptr;
}

platform::Symbol detail::ResolveInSlots(HostImport& import, platform::Module module,
                                        uint64_t key) {
  if (const platform::Symbol address = LookUpSlot(import, module, key)) return address;
  if (const platform::Symbol address = ReclaimSlot(import, module, key)) return address;
  if (const platform::Symbol address = LookUpSlot(import, module, key)) return address;
  FatalUnresolvedHostFunction(import.name);
}

}  // namespace hostbind
