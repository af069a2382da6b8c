// The binding cache: module search, slot look-up and the reclaim of slots whose module
// has been unloaded. No lock and no allocation on any path.
//
// A slot's module and address are written only between BeginChange and FinishChange,
// by one writer at a time, and always as a pair that belongs together. So a reader that
// sees an even counter, unchanged around its reads, holds a module and the address
// resolved in that module. The key is a tag that a free-slot claim may set outside a
// change; a wrong key only costs a fresh resolution, never a wrong address.
#include "hostbind/HostImport.h"

#include "diagnostics/BindingTrace.h"
#include "hostbind/FatalBox.h"
#include "hostbind/HostSettings.h"

namespace hostbind {
namespace {

// One reader's view of a slot.
struct SlotView {
  uint64_t sequence;
  uint64_t key;
  platform::Module module;
  platform::Symbol address;
  bool stable;  // no change ran while the fields were read: module and address match

  bool Holds(platform::Module m, uint64_t k) const {
    return stable && module == m && key == k;
  }
};

SlotView Read(const HostImportSlot& slot) {
  SlotView view{};
  // acquire: pairs with the release that finished the last change, so the fields read
  // below are that change's or newer.
  view.sequence = slot.sequence.load(std::memory_order_acquire);
  // acquire (each field): a value stored by a later change brings that change's odd
  // counter with it, so the second counter read below cannot miss the change.
  view.key = slot.key.load(std::memory_order_acquire);
  view.module = slot.module.load(std::memory_order_acquire);
  view.address = slot.address.load(std::memory_order_acquire);
  // relaxed: kept after the field reads by their acquire.
  const uint64_t after = slot.sequence.load(std::memory_order_relaxed);
  view.stable = view.sequence % 2 == 0 && after == view.sequence;
  return view;
}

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

// Whether the main program exports "gKDRTVersion" or "AZNewHandle". A program's exports
// are fixed for the life of the process, so the answer is looked up once rather than
// through the loader (and its lock) on every host call.
bool MainProgramIsHost() {
  enum : uint8_t { kUnknown, kNoHost, kHost };
  // relaxed: the value stands alone; threads that race to look it up store the same.
  static constinit std::atomic<uint8_t> answer{kUnknown};
  uint8_t known = answer.load(std::memory_order_relaxed);
  if (known == kUnknown) {
    const platform::Module main = platform::MainModule();
    known = platform::FindExport(main, "gKDRTVersion") != nullptr ||
                    platform::FindExport(main, "AZNewHandle") != nullptr
                ? kHost
                : kNoHost;
    answer.store(known, std::memory_order_relaxed);
  }
  return known == kHost;
}

}  // namespace

platform::Module FindHostModule() {
  const uint32_t index = HostTlsIndex();
  if (index != kNoHostTlsIndex) {
    if (void* value = platform::ThreadLocalValue(index)) {
      return static_cast<platform::Module>(value);
    }
  }
  if (const platform::Module module = HostModuleSetting()) return module;
  if (MainProgramIsHost()) return platform::MainModule();
  if (const platform::Module module = platform::LoadedModule("kdrt.dll")) return module;
  return platform::LoadedModule("kdffrt.dll");
}

uint64_t HostModuleKey(platform::Module module) {
  return platform::ModuleImageVersionWord(module);
}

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

platform::Symbol ResolveHostFunction(HostImport& import) {
  const platform::Module module = FindHostModule();
  if (module == nullptr) FatalNoHostModule();
  const uint64_t key = HostModuleKey(module);
  if (const platform::Symbol address = LookUpSlot(import, module, key)) return address;
  if (const platform::Symbol address = ReclaimSlot(import, module, key)) return address;
  if (const platform::Symbol address = LookUpSlot(import, module, key)) return address;
  FatalUnresolvedHostFunction(import.name);
}

}  // namespace hostbind
