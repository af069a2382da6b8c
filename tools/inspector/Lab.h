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
//   missing store|modular|visa                      that source's library is not there
//   fail    <source> [<step> [<n>]] <status>        that step of the source answers this
//   delay   <source> [<step>] <milliseconds>        each call of that step takes this long
//   codepage <number>                               the names' bytes are of this ANSI code page
//   captured                                        the file is a capture of a machine
// The steps, each one call or one kind of call of the source's library:
//   store:   open, count, name N, vi N, driver N, class N, prefix N (the Nth logical
//            name's read) for fail; open, count, read (every read of a name) for delay
//   modular: open (the session's, which gives the count), name N, class N, prefix N
//            (the Nth device's read) for fail; open, read for delay
//   visa:    first (the count and the first name), next N (the read after N names)
//            for fail; first, next for delay
// Without a step, `fail` is the source's first call that a walk depends on (store
// count, modular open, visa first) and `delay` the source's slow call (store open,
// modular open, visa first). A capture's delays are the times it measured, served only
// when asked for (--replay-delays); those of a lab written by hand always are.
//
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
  bool operator==(const LabLogicalName&) const = default;
};

struct LabDevice {
  std::string name;
  std::string deviceClass;
  std::string prefix;
  bool operator==(const LabDevice&) const = default;
};

enum class LabSourceName { Store, Modular, Visa };

// The most entries of one kind that a lab names (and a capture reads): a count that a
// library answers is no reason to fill the memory.
inline constexpr uint32_t kLabMostEntries = 1000000;
inline constexpr const char* kLabSourceWords[] = {"store", "modular", "visa"};

// A step of a source's reading (see the top for which source has which).
enum class LabStep { Open, Count, Name, Vi, Driver, Class, Prefix, First, Next, Read };
const char* LabStepWord(LabStep step);

// A call of the source that answers a failing status: for the steps of an entry, that
// of the `entry`th entry of its kind in the lab (from 1); for visa next, the read after
// `entry` names.
struct LabFailure {
  LabSourceName source = LabSourceName::Store;
  LabStep step = LabStep::Open;
  uint32_t entry = 0;  // 0 for the steps of a whole source
  int32_t status = 0;
  bool operator==(const LabFailure&) const = default;
};

// How long each call of a step takes.
struct LabDelay {
  LabSourceName source = LabSourceName::Store;
  LabStep step = LabStep::Open;
  uint32_t ms = 0;
  bool operator==(const LabDelay&) const = default;
};

struct Lab {
  std::vector<LabLogicalName> logicalNames;
  std::vector<LabDevice> devices;
  std::vector<std::string> visaNames;
  std::vector<std::string> sessions;
  // By LabSourceName: the source's library is not there (every call of it answers -1,
  // as the plug-in's own queries do without it).
  bool missing[3] = {};
  std::vector<LabFailure> failures;  // at most one a step and entry: the last given
  std::vector<LabDelay> delays;      // at most one a step: the last given
  std::optional<uint32_t> codePage;
  bool captured = false;

  bool Missing(LabSourceName name) const { return missing[static_cast<int>(name)]; }
  bool Empty() const {
    return logicalNames.empty() && devices.empty() && visaNames.empty() && sessions.empty();
  }
  bool operator==(const Lab&) const = default;
};

struct LabError {
  int line = 0;  // 1-based; 0 when the file itself could not be read
  std::string message;
};

// Parses lab text; on errors, null with every error in `errors`, each naming its line.
std::optional<Lab> ParseLab(std::string_view text, std::vector<LabError>* errors);

// `field` as a lab file holds it: as it is, or quoted when it must be.
std::string LabField(std::string_view field);

// The whole lab as lab statements, one a line, that read back as the same lab: whether
// it is a capture, its code page, its sources' states, failures and delays (each in its
// full form, with its step), then its names and sessions in the lab's order.
std::string LabStatements(const Lab& lab);

// The names of the lab that its sources give out: none of a source that is missing or
// fails at its open, count or first call, and of the VISA names those before a failing
// read. (An entry whose own read fails stays: what the plug-in makes of it is its own.)
Lab ReachableNames(const Lab& lab);

// The lab that ships in samples/lab.txt, built into the program.
std::string_view SampleLabText();

}  // namespace inspector
