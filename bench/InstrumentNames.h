// The names a large lab offers the instrument-name control, made deterministically so
// that every run and every program sorts the same list: logical names (DMM12), GPIB,
// TCP/IP, USB and serial VISA names, modular devices (PXI1Slot14), and copies of earlier
// names in another letter case.
#pragma once

#include "catalogue/NameEntry.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline char FlipCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

class NameMaker {
 public:
  explicit NameMaker(uint32_t seed) : engine_(seed) {}

  uint32_t Below(uint32_t bound) {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(engine_);
  }

  // A logical name as people write them: a word, often a number, sometimes a suffix.
  std::string LogicalName() {
    static const char* const kWords[] = {"DMM",  "Scope", "dmm",     "PowerSupply", "Fgen",
                                         "SMU",  "Dcpwr", "switch",  "Counter",     "RFSigGen",
                                         "scope", "Load", "Analyzer"};
    std::string name = kWords[Below(std::size(kWords))];
    if (Below(5) != 0) name += std::to_string(Below(200));
    if (Below(6) == 0) name += Below(2) == 0 ? "_Bench" : "-Lab" + std::to_string(Below(10));
    return name;
  }

  std::string VisaName() {
    switch (Below(6)) {
      case 0:
        return "GPIB" + Digit() + "::" + std::to_string(Below(31)) + "::INSTR";
      case 1:
        return "GPIB" + Digit() + "::" + std::to_string(Below(31)) + "::" +
               std::to_string(Below(31)) + "::INSTR";
      case 2:
        return "TCPIP" + Digit() + "::10.0." + std::to_string(Below(256)) + "." +
               std::to_string(Below(256)) + "::inst" + Digit() + "::INSTR";
      case 3:
        return "TCPIP0::192.168.1." + std::to_string(Below(256)) + "::5025::SOCKET";
      case 4: {
        static const char* const kVendors[] = {"0x1A2B", "0x2B3C", "0x3C4D", "0x4D5E"};
        return std::string("USB0::") + kVendors[Below(4)] + "::0x" +
               std::to_string(1000 + Below(9000)) + "::SN" + std::to_string(Below(100000000)) +
               "::INSTR";
      }
      default:
        return "ASRL" + std::to_string(1 + Below(16)) + "::INSTR";
    }
  }

  std::string DeviceName() {
    return "PXI" + Digit() + "Slot" + std::to_string(1 + Below(18));
  }

 private:
  std::string Digit() { return std::to_string(Below(4)); }

  std::mt19937 engine_;
};

// `count` names: a third logical names, half VISA names, the rest devices, and one in
// ten a copy of an earlier name in another case.
inline std::vector<std::string> MixedNames(size_t count, uint32_t seed = 20261222) {
  NameMaker maker(seed);
  std::vector<std::string> names;
  names.reserve(count);
  while (names.size() < count) {
    if (!names.empty() && maker.Below(10) == 0) {
      std::string copy = names[maker.Below(static_cast<uint32_t>(names.size()))];
      for (char& c : copy) {
        if (maker.Below(2) == 0) c = FlipCase(c);
      }
      names.push_back(std::move(copy));
      continue;
    }
    const uint32_t kind = maker.Below(6);
    names.push_back(kind < 2 ? maker.LogicalName()
                             : kind < 5 ? maker.VisaName() : maker.DeviceName());
  }
  return names;
}

// The floor for natural order: bytes compared one by one once 'A' to 'Z' are folded,
// the least work any case-insensitive order of these names must do.
inline int FoldedByteCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = catalogue::FoldCase(static_cast<unsigned char>(*a));
    const unsigned char y = catalogue::FoldCase(static_cast<unsigned char>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
}

}  // namespace bench
