// The back-end libraries of this machine, as --real uses them: each is loaded by its
// bare name, as the plug-in's own LoadLibraryA loads it (the plug-in then gets the same
// module), and checked for the entry points that the plug-in needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace inspector {

struct BackendLibrary {
  std::string file;                    // "stalwen.dll"
  std::string path;                    // of the module loaded; empty when none was
  std::optional<std::string> version;  // its file version, when it has one
  std::vector<std::string> lookedIn;   // the folders of the search, in its order
  std::vector<std::string> missing;    // entry points that the module lacks
  std::string problem;                 // why it is not used; empty when it is
  std::string consequence;             // what the control shows for that; empty when used
  bool Usable() const { return problem.empty(); }
};

// The three libraries: configuration, VISA names, modular instruments.
std::vector<BackendLibrary> FindBackends();

}  // namespace inspector
