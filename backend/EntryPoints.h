// The bound entry points of the three back-end libraries, as the exports and the
// system's own calls read them.
//
// An entry point reads null until its library is bound with all of its entry points,
// and null again only when a binding failed half-way (then all of that library's read
// null). Get() is an acquire read: a caller that sees an address also sees the library
// it belongs to loaded and initialised. Only the binders (BackendState.cpp) store them.
#pragma once

#include "backend/BackendSignatures.h"

#include <atomic>

namespace backend {

template <typename Function>
class EntryPoint {
 public:
  Function Get() const { return address_.load(std::memory_order_acquire); }

 private:
  friend struct EntryPointStore;
  std::atomic<Function> address_{nullptr};
};

#define IVINAMES_ENTRY_POINT_FIELD(name) EntryPoint<name##Function> name;
struct ConfigurationEntryPoints {
  IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_ENTRY_POINT_FIELD)
};
struct VisaEntryPoints {
  IVINAMES_VISA_ENTRY_POINTS(IVINAMES_ENTRY_POINT_FIELD)
};
struct ModularEntryPoints {
  IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_ENTRY_POINT_FIELD)
};
#undef IVINAMES_ENTRY_POINT_FIELD

const ConfigurationEntryPoints& ConfigurationEntries();
const VisaEntryPoints& VisaEntries();
const ModularEntryPoints& ModularEntries();

}  // namespace backend
