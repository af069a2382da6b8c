// Walking the plug-in's IviIni_ query API as a program in the host would: every logical
// name with its VI, driver, class and prefix, every modular instrument with its name,
// class and prefix, every VISA name, in the store's and the libraries' own order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/Lab.h"
#include "tools/inspector/Plugin.h"

namespace inspector {

struct WalkResult {
  bool available = true;  // false: the library could not be loaded (status -1)
  bool failed = false;    // the walk could not start (no count, no session)
  std::string problem;    // for either, or a source with nothing in it
  // The failing status of the source's first call (the count, the session's open, the
  // first VISA name) when it did not answer 0; -1 when the library could not be loaded.
  std::optional<int32_t> status;
  // Reads that failed on the way, one line each; a failed text is left empty.
  std::vector<std::string> readProblems;
};

WalkResult WalkStore(const PluginExports& plugin, std::vector<LabLogicalName>* names);
WalkResult WalkDevices(const PluginExports& plugin, std::vector<LabDevice>* devices);
WalkResult WalkVisa(const PluginExports& plugin, std::vector<std::string>* names);

// The names of all three as one lab (without sessions), for the sources of the rows.
Lab WalkAll(const PluginExports& plugin);

}  // namespace inspector
