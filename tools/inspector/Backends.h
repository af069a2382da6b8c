// The back-end libraries of this machine, as --real uses them: each is loaded as the
// plug-in loads it, by the one search of platform/ (the plug-in then gets the same
// module), and checked for the entry points that the plug-in needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/FileIdentity.h"

namespace inspector {

struct BackendLibrary {
  std::string file;                    // "stalwen.dll"
  std::string path;                    // of the module loaded; empty when none was
  FileIdentity identity;               // of the module loaded, or of the file that failed to load
  std::vector<std::string> lookedIn;   // the folders of the search, in its order
  std::vector<std::string> missing;    // entry points that the module lacks
  std::string problem;                 // why it is not used; empty when it is
  std::string consequence;             // what the control shows for that; empty when used
  bool Usable() const { return problem.empty(); }
  bool StandIn() const { return !path.empty() && identity.StandIn(); }
};

// The three libraries: configuration, VISA names, modular instruments.
std::vector<BackendLibrary> FindBackends();

}  // namespace inspector
