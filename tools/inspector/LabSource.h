// Where the lab comes from: the sample lab (the file samplelab\lab.txt beside the
// program when it exists, else the copy built into the program) or a lab file named on
// the command line. A file is read again whenever the inspector asks, so that a watch
// shows its edits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/Lab.h"

namespace inspector {

enum class LabKind { BuiltIn, SampleFile, File };

class LabSource {
 public:
  // `path` empty: the sample lab. A relative path is taken from the current folder.
  explicit LabSource(const std::string& path);

  LabKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }  // full path; empty when built in
  // "the built-in sample lab", "the sample lab C:\...\lab.txt", "the lab file C:\...".
  std::string Describe() const;

  // The lab as it is now; null with a message for the user ("FILE:LINE: ...", or what
  // keeps the file from being read) when it cannot be used. A lab of another code page
  // than the system's is made the system's text; what that does to its names is told in
  // `notes`, when given.
  std::optional<Lab> Read(std::string* error, std::vector<std::string>* notes = nullptr);
  // The lab when the file has changed since the last successful Read or Changed, else
  // null; `error` is set when the file cannot be used, once for each new problem.
  std::optional<Lab> Changed(std::string* error, std::vector<std::string>* notes = nullptr);
  // The errors of the lab's lines that the last Read found, each with its line; empty
  // when the file itself could not be read.
  const std::vector<LabError>& Errors() const { return errors_; }

 private:
  LabKind kind_ = LabKind::BuiltIn;
  std::string path_;
  std::string text_;       // of the lab last read
  std::string lastError_;  // the problem last reported by Changed
  std::vector<LabError> errors_;
};

}  // namespace inspector
