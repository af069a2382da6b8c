// The host-binding settings: written by the host through the exports, read by the
// module search on every host call.
#include "hostbind/HostSettings.h"

#include <atomic>

namespace hostbind {
namespace {

// relaxed throughout: each setting is a lone value that publishes no other memory; a
// host that orders a setting before another thread's call does so with its own
// synchronisation, which relaxed atomics respect.
constinit std::atomic<uint32_t> gHostTlsIndex{kNoHostTlsIndex};
constinit std::atomic<platform::Module> gHostModule{nullptr};

}  // namespace

uint32_t HostTlsIndex() { return gHostTlsIndex.load(std::memory_order_relaxed); }

platform::Module HostModuleSetting() { return gHostModule.load(std::memory_order_relaxed); }

}  // namespace hostbind

extern "C" {

void SetKDRTModule(void* module) {
  hostbind::gHostModule.store(static_cast<platform::Module>(module),
                              std::memory_order_relaxed);
  SetKDRTModuleHook();
}

void SetKDRTTLSIndex(uint32_t index) {
  hostbind::gHostTlsIndex.store(index, std::memory_order_relaxed);
  SetKDRTModuleHook();
}

void SetKDRTModuleHook(void) {}

}  // extern "C"
