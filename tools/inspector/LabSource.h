// Where the lab comes from: the built-in sample lab, or a lab file that is read again
// whenever the inspector asks, so that a watch shows the file's edits.
#pragma once

#include <optional>
#include <string>

#include "tools/inspector/Lab.h"

namespace inspector {

class LabSource {
 public:
  // `path` empty: the built-in sample lab.
  explicit LabSource(std::string path) : path_(std::move(path)) {}

  // The lab as it is now; null with a message for the user ("FILE:LINE: ...") when the
  // file cannot be read or has an error.
  std::optional<Lab> Read(std::string* error);
  // The lab when the file has changed since the last successful Read or Changed, else
  // null; `error` is set when the changed file cannot be used.
  std::optional<Lab> Changed(std::string* error);

 private:
  std::string path_;
  std::string text_;  // of the lab last read
};

}  // namespace inspector
