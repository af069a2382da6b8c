// The exports through which the host makes the host-binding settings.
#include "hostbind/HostSettings.h"

extern "C" {

void SetKDRTModule(void* module) {
  hostbind::detail::gHostModule.store(static_cast<platform::Module>(module),
                                      std::memory_order_relaxed);
  SetKDRTModuleHook();
}

void SetKDRTTLSIndex(uint32_t index) {
  hostbind::detail::gHostTlsIndex.store(index, std::memory_order_relaxed);
  SetKDRTModuleHook();
}

void SetKDRTModuleHook(void) {}

}  // extern "C"
