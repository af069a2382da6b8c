// A small lab for the name-list tests: three logical names, one modular device and two
// VISA resources, whose natural order differs from their byte order.
#pragma once

#include "tools/backends/StandInHub.h"

namespace harness {

inline standin_backends::Scenario SampleLab() {
  standin_backends::Scenario lab;
  lab.logicalNames = {
      {.name = "DMM10", .vi = "vi10", .driver = "acmeDmm", .driverClass = "IviDmm",
       .prefix = "acme5"},
      {.name = "dmm2", .vi = "vi2", .driver = "acmeDmm", .driverClass = "IviDmm",
       .prefix = "acme5"},
      {.name = "Scope1", .vi = "vi1", .driver = "qrScope", .driverClass = "IviScope",
       .prefix = "qr"},
  };
  lab.devices = {{.name = {.text = "PXI1Slot2"}, .deviceClass = {.text = "DMM"},
                  .prefix = {.text = "zoDmm"}}};
  lab.visaNames = {"GPIB0::10::INSTR", "GPIB0::2::INSTR"};
  return lab;
}

// One logical name, one device and one VISA name.
inline standin_backends::Scenario SmallLab() {
  standin_backends::Scenario lab;
  lab.logicalNames = {{.name = "Dmm1", .vi = "vi1", .driver = "acmeDmm",
                       .driverClass = "IviDmm", .prefix = "acme5"}};
  lab.devices = {{.name = {.text = "PXI1Slot2"}, .deviceClass = {.text = "DMM"},
                  .prefix = {.text = "zoDmm"}}};
  lab.visaNames = {"GPIB0::2::INSTR"};
  return lab;
}

}  // namespace harness
