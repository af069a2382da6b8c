// Drives the plug-in entry points as the host's instrument-name control does, on the
// stand-in host and the stand-in back-end libraries, and reads the answers back through
// the stand-in host's own view of the arrays.
#pragma once

#include "hostbind/HostData.h"
#include "tools/host/HostStandIn.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
uint32_t GetIOControlNames(uint32_t applicationReference, const unsigned char* controlType,
                           void* unused, KdRawHandle* result, void* attributes, int32_t mode);
uint32_t GetIOControlRtClickMenuItems(void*, void*, void*, void*, void*, uintptr_t menuFlags,
                                      KdRawHandle* result);
uint32_t GetInfo(uint32_t applicationReference, void*, void*, void*, int32_t selector);
int32_t ReleasingAppRef();
}

namespace harness {

inline constexpr unsigned char kIvi[] = {3, 'I', 'V', 'I'};
inline constexpr uint32_t kApplication = 7;
inline constexpr uint32_t kBothKinds = 0x3000;

struct Answer {
  uint32_t status = 0;
  KdRawHandle array = nullptr;
  // Each row as "name", "name [open]", "#-1", "#6", "<Searching for more>#7", "#3", "#2".
  std::vector<std::string> rows;
  int32_t count = 0;
};

// One request with the control's attributes (display filter and optional type class).
Answer Ask(int32_t mode, hostbind::VariantRef attributes);
Answer Ask(int32_t mode, uint32_t displayFilter = kBothKinds);

// Asks until the warm-up has finished (every answer before is 2); the request that
// ends it runs as the first, full one. Fails the test after a few seconds.
Answer AskPastWarmUp(int32_t mode, uint32_t displayFilter = kBothKinds);

// Waits, bounded, until the condition holds; false when it never does.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Waits until no background refresh is running.
bool WaitForIdleTasks();

std::string Describe(const standin::VariantView& row);

}  // namespace harness
