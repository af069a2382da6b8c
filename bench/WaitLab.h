// The lab of the wait benchmark: two logical names, two modular devices (so that the
// device walk takes the session for each device in turn) and three VISA names (so that
// the VISA walk calls IviIni_GetNextVisaName), served by the tests' stand-in back-ends,
// whose gates hold a chosen entry point. The names that the entry points ask about are
// the lab's.
#pragma once

#include "tools/backends/StandInHub.h"

#include <cstdint>

namespace bench {

inline constexpr char kLogicalName[] = "Dmm1";
inline constexpr char kVi[] = "vi1";
inline constexpr char kDriver[] = "acmeDmm";
inline constexpr uint64_t kStoreHandle = 0x5A1E00000000C0F1u;
// The VISA walk reads the list that the stand-in hands out; a program's own list is
// another number.
inline constexpr uint32_t kWalkVisaList = 0xC0000001u;
inline constexpr uint32_t kProgramVisaList = 0xC0000002u;

inline standin_backends::Scenario WaitLab() {
  standin_backends::Scenario lab;
  lab.openHandle = kStoreHandle;
  lab.logicalNames = {
      {.name = kLogicalName, .vi = kVi, .driver = kDriver, .driverClass = "IviDmm",
       .prefix = "acme5"},
      {.name = "Scope2", .vi = "vi2", .driver = "qrScope", .driverClass = "IviScope",
       .prefix = "qr"},
  };
  lab.devices = {
      {.name = {.text = "PXI1Slot2"}, .deviceClass = {.text = "DMM"}, .prefix = {.text = "zoDmm"}},
      {.name = {.text = "PXI1Slot10"}, .deviceClass = {.text = "Scope"},
       .prefix = {.text = "zoScope"}},
  };
  lab.visaNames = {"ASRL1::INSTR", "GPIB0::2::INSTR", "GPIB0::10::INSTR"};
  lab.visaList = kWalkVisaList;
  return lab;
}

}  // namespace bench
