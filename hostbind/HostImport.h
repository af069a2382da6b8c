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
//
// Every call still runs the whole look-up: the module search, the module's key and the
// slot scan. What a call that finds its resolution in place runs is inline here (on
// Windows a few loads, with no call but the thread-local read when the host routes by
// thread); everything that resolves, claims, re-points or reclaims is in HostImport.cpp.
#pragma once

#include "hostbind/FatalBox.h"
#include "hostbind/HostSettings.h"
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

// Shared value: each host function's slots (module, key, address, change counter)
//   Read by: every host call, through the forwarding entries
//   Changed by: a call that resolves the name: the claim of a free slot (its key, by
//     compare-and-exchange), a re-pointing or a reclaim (one writer at a time, between
//     the counter's compare-and-exchange to odd and its store back to even)
//   Safe because: a reader uses an address only when the counter was even and unchanged
//     around its reads and the slot held its own module and key, so the address is the
//     one resolved in that module; otherwise it resolves the name itself
struct HostImport {
  constexpr explicit HostImport(const char* exportName) : name(exportName) {}

  HostImportSlot slots[8];  // searched in index order
  const char* name;
};

namespace detail {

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

inline SlotView Read(const HostImportSlot& slot) {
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

// Shared value: whether the main program is a host (it exports "gKDRTVersion" or
//     "AZNewHandle"), and its handle
//   Read by: every host call's module search that passes the two settings
//   Changed by: the first such search (`SearchBeyondSettings`), from unknown to known
//     once; threads that race to learn it store the same answer
//   Safe because: a program's exports and its handle do not change while it runs, so
//     there is one answer to store; the handle is stored before the answer that says it
//     is there, and read after it
enum : uint8_t { kMainProgramUnknown, kMainProgramNoHost, kMainProgramHost };
inline constinit std::atomic<uint8_t> gMainProgramIs{kMainProgramUnknown};
inline constinit std::atomic<platform::Module> gMainProgram{nullptr};

// The search past the settings when the main program is not known to be the host: it
// learns whether it is, and otherwise looks for an already loaded run-time library.
platform::Module SearchBeyondSettings();

// The address that LookUpSlot would return without changing any slot: the first slot
// that LookUpSlot would act on (one with `key`, one with `module`, or a free one) holds
// `module` and `key`, and no change ran while it was read. Null when LookUpSlot must
// act there (resolve, re-point or claim) or would search every slot.
inline platform::Symbol FindResolution(const HostImport& import, platform::Module module,
                                       uint64_t key) {
  for (const HostImportSlot& slot : import.slots) {
    const SlotView view = Read(slot);
    if (view.key == key || view.module == module || view.key == 0) {
      return view.Holds(module, key) ? view.address : nullptr;
    }
  }
  return nullptr;
}

// What ResolveHostFunction does when FindResolution found nothing: LookUpSlot, the
// reclaim of a slot whose module was unloaded, LookUpSlot again, else the fatal box.
platform::Symbol ResolveInSlots(HostImport& import, platform::Module module, uint64_t key);

}  // namespace detail

// The host module to resolve against for the calling thread, or null: the thread's
// value in the host TLS slot, else the host-module setting, else the main program if
// it exports "gKDRTVersion" or "AZNewHandle", else an already loaded "kdrt.dll", else
// an already loaded "kdffrt.dll". Never loads anything.
inline platform::Module FindHostModule() {
  const uint32_t index = HostTlsIndex();
  if (index != kNoHostTlsIndex) {
    if (void* value = platform::ThreadLocalValue(index)) {
      return static_cast<platform::Module>(value);
    }
  }
  if (const platform::Module module = HostModuleSetting()) return module;
  // acquire: pairs with the release that made the answer known, after the handle.
  if (detail::gMainProgramIs.load(std::memory_order_acquire) == detail::kMainProgramHost) {
    return detail::gMainProgram.load(std::memory_order_relaxed);
  }
  return detail::SearchBeyondSettings();
}

// The module key: the loaded image's version word (major version in the low 16 bits,
// minor in the high 16), zero-extended. Modules with one image version share a key.
inline uint64_t HostModuleKey(platform::Module module) {
  return platform::ModuleImageVersionWord(module);
}

// The address of the import in `module`, from the slot that holds `module` and `key`,
// or resolved now and stored in a slot that has `key`, has `module` or is free. Null
// when no slot could be used or the module does not export the name.
platform::Symbol LookUpSlot(HostImport& import, platform::Module module, uint64_t key);

// The import's address in the current host module. Never returns without one: it shows
// the fatal box and ends the process instead. Inlined into each forwarding entry, so
// that a call that finds its resolution in place makes no call of its own.
[[gnu::always_inline]] inline platform::Symbol ResolveHostFunction(HostImport& import) {
  const platform::Module module = FindHostModule();
  if (module == nullptr) FatalNoHostModule();
  const uint64_t key = HostModuleKey(module);
  if (const platform::Symbol address = detail::FindResolution(import, module, key)) {
    return address;
  }
  return detail::ResolveInSlots(import, module, key);
}

}  // namespace hostbind
