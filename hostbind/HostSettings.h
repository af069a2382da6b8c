// The two process-wide host-binding settings and the exports through which the host
// makes them. Only these exports write the settings; the module search reads them at
// every host call, so a change takes effect at the next call on any thread.
//
//  host TLS index  a thread-local slot in which the host keeps, per thread, the handle
//                  of the host module that thread runs under; kNoHostTlsIndex = none.
//  host module     a host module given explicitly; null = none.
#pragma once

#include "platform/Platform.h"

#include <cstdint>

namespace hostbind {

constexpr uint32_t kNoHostTlsIndex = 0xFFFFFFFF;

uint32_t HostTlsIndex();
platform::Module HostModuleSetting();

}  // namespace hostbind

extern "C" {

// Stores the host module (null clears it), then calls the hook.
void SetKDRTModule(void* module);
// Stores the host TLS index (0xFFFFFFFF clears it), then calls the hook.
void SetKDRTTLSIndex(uint32_t index);
// Takes nothing, does nothing; exported a second time as SetKDRTTLSIndexHook.
void SetKDRTModuleHook(void);

}  // extern "C"
