// The inspector's commands. Each prints to standard output through the run's report
// and returns the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/LabSource.h"
#include "tools/inspector/Options.h"
#include "tools/inspector/Plugin.h"
#include "tools/inspector/Report.h"

namespace inspector {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // a failure answered, or --real found no library
inline constexpr int kExitUsage = 2;    // a bad command line
inline constexpr int kExitLab = 3;      // the lab or trace file cannot be read, or a lab error
inline constexpr int kExitLibrary = 4;  // the plug-in or the sample libraries missing
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C, as a console shell counts it

// What the commands that ask for the list get besides the options.
struct ListSetup {
  // The lab served, whose names tell the groups of the rows; none with --real, where
  // the query API is walked for them.
  std::optional<Lab> lab;
  // The lab to serve again when it changes during a watch; null for none.
  LabSource* source = nullptr;
};

// What a command runs on, as the command table hands it over (CommandTable.h).
struct CommandInput {
  const Options& options;
  const PluginExports* plugin;  // null for a command that loads no plug-in
  const Report& report;
  LabSource& source;            // the lab served, unless --real
  const std::optional<Lab>& lab;
};

int RunList(const Options& options, const PluginExports& plugin, const Report& report,
            ListSetup setup);
int RunExplain(const Options& options, const PluginExports& plugin, const Report& report,
               const std::vector<std::string>& labSessions);
int RunStore(const PluginExports& plugin, const Report& report);
int RunDevices(const PluginExports& plugin, const Report& report);
int RunVisa(const PluginExports& plugin, const Report& report);
int RunCapture(const PluginExports& plugin, const Report& report);
int RunVersion(const Report& report);
// Needs no plug-in: the report's source is the trace file.
int RunTrace(const Options& options, const Report& report);

// With --real: kExitFailed, with a message, when none of the back-end libraries could be
// used; else none.
std::optional<int> NoBackendFailure(const Report& report);

// With --real: kExitFailed, with a message, when a library found by name is one of the
// inspector's sample-lab stand-ins, whose answers are not the machine's; else none.
std::optional<int> StandInFailure(const Report& report);

}  // namespace inspector
