// A lab: what the configuration store, the modular-instrument library and VISA hold on
// one test machine, read from a small text file. The sample back-end libraries serve it
// (LabBackends.h), and its open sessions become the host's.
//
// One statement a line; blank lines and everything after a '#' outside quotes are
// ignored:
//   logical <name> <vi> <driver> <class> <prefix>   a logical name of the store
//   device  <name> <class> <prefix>                 an installed modular instrument
//   visa    <resource>                              a VISA resource that is present
//   session <name>                                  a session that a program holds open
//   delay   modular|visa <milliseconds>             how long that source takes to read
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

struct Lab {
  std::vector<LabLogicalName> logicalNames;
  std::vector<LabDevice> devices;
  std::vector<std::string> visaNames;
  std::vector<std::string> sessions;
  uint32_t modularDelayMs = 0;
  uint32_t visaDelayMs = 0;
};

struct LabError {
  int line = 0;  // 1-based; 0 when the file itself could not be read
  std::string message;
};

// Parses lab text; on a syntax error, the error names the line.
std::optional<Lab> ParseLab(std::string_view text, LabError* error);

// `field` as a lab file holds it: as it is, or quoted when it must be.
std::string LabField(std::string_view field);

// The lab's names and sessions as lab statements, one a line, in the lab's order (its
// delays are left out: they are a lab's, not a machine's).
std::string LabStatements(const Lab& lab);

// The lab that ships in samples/lab.txt, built into the program.
std::string_view SampleLabText();

}  // namespace inspector
