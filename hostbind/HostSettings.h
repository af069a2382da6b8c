// The two process-wide host-binding settings and the exports through which the host
// makes them. Only these exports write the settings; the module search reads them at
// every host call, so a change takes effect at the next call on any thread.
//
//  host TLS index  a thread-local slot in which the host keeps, per thread, the handle
//                  of the host module that thread runs under; kNoHostTlsIndex = none.
//  host module     a host module given explicitly; null = none.
//
// The readers are inline, since every host call makes them.
#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <cstdint>

namespace hostbind {

constexpr uint32_t kNoHostTlsIndex = 0xFFFFFFFF;

namespace detail {

// Shared value: the host-binding settings (host TLS index, host module)
//   Read by: every host call's module search
//   Changed by: the host, through `SetKDRTTLSIndex` and `SetKDRTModule`, at any time
//   Safe because: each setting is one word that the search reads once per call and
//     uses alone; a call runs under the setting from before a change or after it, and
//     the next call sees the change
//
// relaxed throughout: each setting is a lone value that publishes no other memory; a
// host that orders a setting before another thread's call does so with its own
// synchronisation, which relaxed atomics respect.
inline constinit std::atomic<uint32_t> gHostTlsIndex{kNoHostTlsIndex};
inline constinit std::atomic<platform::Module> gHostModule{nullptr};

}  // namespace detail

inline uint32_t HostTlsIndex() { return detail::gHostTlsIndex.load(std::memory_order_relaxed); }

inline platform::Module HostModuleSetting() {
  return detail::gHostModule.load(std::memory_order_relaxed);
}

}  // namespace hostbind

extern "C" {

// Stores the host module (null clears it), then calls the hook.
void SetKDRTModule(void* module);
// Stores the host TLS index (0xFFFFFFFF clears it), then calls the hook.
void SetKDRTTLSIndex(uint32_t index);
// Takes nothing, does nothing; exported a second time as SetKDRTTLSIndexHook.
void SetKDRTModuleHook(void);

}  // extern "C"
