// The inspector's commands. Each prints to standard output and returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/inspector/LabSource.h"
#include "tools/inspector/Options.h"
#include "tools/inspector/Plugin.h"

namespace inspector {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // the plug-in or a library answered a failure
inline constexpr int kExitUsage = 2;    // a bad command line
inline constexpr int kExitLab = 3;      // the lab file cannot be read or has an error
inline constexpr int kExitLibrary = 4;  // the plug-in or the sample libraries missing

// `labSessions`: the lab's open sessions, to which the host adds those of the options.
// `source`: the lab to serve again when it changes during a watch; null for none.
int RunList(const Options& options, const PluginExports& plugin,
            const std::vector<std::string>& labSessions, LabSource* source);
int RunStore(const Options& options, const PluginExports& plugin);
int RunDevices(const Options& options, const PluginExports& plugin);
int RunVisa(const Options& options, const PluginExports& plugin);

}  // namespace inspector
