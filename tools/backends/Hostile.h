// The table of hostile answers that the stand-in libraries can give (Scenario.h's
// Hostile) and the entry points each one means something for: the rows of the hostile
// sweep (tests/plugin/HostileSweepTest.cpp) and the values of the back-end answers' fuzz
// target. Counts of -1, 0 and 2^31-1; device probes beyond the 256 bytes of a buffer and
// negative ones; texts that fill the whole buffer with no NUL; walks whose reads never
// fail; and statuses outside what any library documents (a failure, the largest status,
// and -2, the one a walk given up would be mistaken for).
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "tools/backends/Scenario.h"
#include "tools/backends/StandInHub.h"

namespace standin_backends {

struct HostileValue {
  const char* name;
  Hostile answer;
};

inline constexpr int32_t kHostileFailure = static_cast<int32_t>(0xBFFA4011u);

inline constexpr HostileValue kHostileValues[] = {
    {"count-1", {Hostile::Kind::kCount, -1}},
    {"count0", {Hostile::Kind::kCount, 0}},
    {"count2^31-1", {Hostile::Kind::kCount, INT32_MAX}},
    {"probe4096", {Hostile::Kind::kProbe, 4096}},
    {"probe2^31-1", {Hostile::Kind::kProbe, INT32_MAX}},
    {"probe-7", {Hostile::Kind::kProbe, -7}},
    {"probe-2^31", {Hostile::Kind::kProbe, INT32_MIN}},
    {"filled", {Hostile::Kind::kFilledText, 0}},
    {"endless", {Hostile::Kind::kReadsNeverFail, 0}},
    {"failing", {Hostile::Kind::kStatus, kHostileFailure}},
    {"status2^31-1", {Hostile::Kind::kStatus, INT32_MAX}},
    {"status-2", {Hostile::Kind::kStatus, -2}},
};

// Whether `hostile` changes what `entryPoint` answers: a status any entry point; the
// others only those that write what they stand for.
inline bool Means(const Hostile& hostile, std::string_view entryPoint) {
  const auto any = [&](std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
      if (name == entryPoint) return true;
    }
    return false;
  };
  switch (hostile.kind) {
    case Hostile::Kind::kCount:
      return any({"IviIni_GetNumberOfLogicalNames", "zoModInst_OpenInstalledDevicesSession",
                  "IviIni_GetNumberOfVisaNames"});
    case Hostile::Kind::kProbe:
      return entryPoint == "zoModInst_GetInstalledDeviceAttributeViString";
    case Hostile::Kind::kFilledText:
      return any({"IviIni_GetNthLogicalName", "IviIni_GetLogicalNameVI", "IviIni_GetVIDriver",
                  "IviIni_GetDriverClass", "IviIni_GetDriverPrefix",
                  "IviIni_GetNumberOfVisaNames", "IviIni_GetNextVisaName",
                  "zoModInst_GetInstalledDeviceAttributeViString"});
    case Hostile::Kind::kReadsNeverFail:
      return any({"IviIni_GetNthLogicalName", "IviIni_GetNextVisaName",
                  "zoModInst_GetInstalledDeviceAttributeViString"});
    case Hostile::Kind::kStatus:
      return LibraryOf(entryPoint).has_value();
  }
  return false;
}

}  // namespace standin_backends
