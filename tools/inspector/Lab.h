// A lab: what the configuration store, the modular-instrument library and VISA hold on
// one test machine, read from a small text file. The sample back-end libraries serve it
// (LabScenario.h), and its open sessions become the host's.
//
// One statement a line; blank lines and everything after a '#' outside quotes are
// ignored:
//   logical <name> <vi> <driver> <class> <prefix>   a logical name of the store
//   device  <name> <class> <prefix>                 an installed modular instrument
//   visa    <resource>                              a VISA resource that is present
//   session <name>                                  a session that a program holds open
//   delay   modular|visa <milliseconds>             how long that source takes to read
//   missing store|modular|visa                      that source's library is not there
//   fail    store|modular|visa <status>             that source's first call answers this
// A field that holds a blank, a '#', a quote or a byte outside printable ASCII is
// written in double quotes, with \\ for a backslash, \" for a quote and \xHH for any
// byte; "" is an empty field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inspector {

struct LabLogicalName {
  std::string name;
  std::string vi;
  std::string driver;
  std::string driverClass;
  std::string prefix;
};

struct LabDevice {
  std::string name;
  std::string deviceClass;
  std::string prefix;
};

// One source as a capture found it: its library missing (every call of it answers -1,
// as the plug-in's own queries do without it), or its first call (the store's count, the
// device session's open, the first VISA name) failing with a status.
struct LabSourceState {
  bool missing = false;
  std::optional<int32_t> failure;
};

enum class LabSourceName { Store, Modular, Visa };
inline constexpr const char* kLabSourceWords[] = {"store", "modular", "visa"};

struct Lab {
  std::vector<LabLogicalName> logicalNames;
  std::vector<LabDevice> devices;
  std::vector<std::string> visaNames;
  std::vector<std::string> sessions;
  uint32_t modularDelayMs = 0;
  uint32_t visaDelayMs = 0;
  LabSourceState sources[3];  // by LabSourceName

  const LabSourceState& Source(LabSourceName name) const {
    return sources[static_cast<int>(name)];
  }
  bool Empty() const {
    return logicalNames.empty() && devices.empty() && visaNames.empty() && sessions.empty();
  }
};

struct LabError {
  int line = 0;  // 1-based; 0 when the file itself could not be read
  std::string message;
};

// Parses lab text; on errors, null with every error in `errors`, each naming its line.
std::optional<Lab> ParseLab(std::string_view text, std::vector<LabError>* errors);

// `field` as a lab file holds it: as it is, or quoted when it must be.
std::string LabField(std::string_view field);

// The lab's sources' states, names and sessions as lab statements, one a line, in the
// lab's order (its delays are left out: they are a lab's, not a machine's).
std::string LabStatements(const Lab& lab);

// The lab that ships in samples/lab.txt, built into the program.
std::string_view SampleLabText();

}  // namespace inspector
