// The plug-in's name-list entry point as the host calls it, linked into the benchmark
// programs, and the values with which they call it; the figure lines they print.
#pragma once

#include "hostbind/HostSignatures.h"

#include <cstdint>
#include <cstdio>

extern "C" uint32_t GetIOControlNames(uint32_t applicationReference,
                                      const unsigned char* controlType, void* unused,
                                      KdRawHandle* result, void* attributes, int32_t mode);

namespace bench {

inline constexpr unsigned char kIviControlType[] = {3, 'I', 'V', 'I'};
inline constexpr uint32_t kApplicationReference = 7;
inline constexpr uint32_t kBothKinds = 0x3000;

inline constexpr int32_t kModeChanged = 0;
inline constexpr int32_t kModeFull = 1;
inline constexpr int32_t kModeAsTheyStand = 2;

// Where the figures come from, as the figure lines name it.
#if defined(_WIN32)
inline constexpr char kRunsOn[] = "wine";
#else
inline constexpr char kRunsOn[] = "native";
#endif

// A figure line for scripts/bench.sh: "@<kind> <runs on> <fields...>", one per line.
template <typename... Fields>
void PrintFigure(const char* kind, const char* format, Fields... fields) {
  std::printf("@%s %s ", kind, kRunsOn);
  std::printf(format, fields...);
  std::printf("\n");
}

}  // namespace bench
