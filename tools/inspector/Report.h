// How every command reports: a header that says which plug-in file was loaded and
// where the names come from, notes between answers, errors, and with --json one
// envelope per answer (the schema is in the README, "JSON output"):
//   {"schema":1,"command":...,"source":{...},"plugin":{...},"backends":[...],"answer":{...}}
// Notes and errors go to standard error as {"note":...} and {"error":...,"exitCode":N}
// objects when --json is given.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tools/inspector/Backends.h"
#include "tools/inspector/Options.h"
#include "tools/inspector/TraceSetting.h"

namespace inspector {

// 2: the trace's numbers are numbers (they were texts), and absent texts null.
inline constexpr int kJsonSchema = 2;

struct RunInfo {
  Command command = HelpCommand();
  bool json = false;
  std::string sourceKind;   // "sample", "lab" or "real"
  std::string sourcePath;   // the lab file; empty for the built-in lab and for real
  std::string sourceText;   // for a person: "the built-in sample lab", ...
  std::string sampleLibraries;  // the folder of the sample back-end libraries, if used
  // What the lab served says of itself, for a person: no names, sources it records as
  // missing or failing.
  std::vector<std::string> labNotes;
  bool labMissesEverySource = false;  // as a capture with --real and no library writes
  std::string pluginPath;
  FileIdentity plugin;
  std::string inspectorPath;
  FileIdentity inspector;
  std::vector<BackendLibrary> backends;  // with --real
  // Without --real: the sample libraries that serve the lab, each with its identity.
  std::vector<BackendLibrary> sampleBackends;
  TraceSetting trace;
};

class Report {
 public:
  explicit Report(RunInfo info) : info_(std::move(info)) {}
  const RunInfo& Info() const { return info_; }
  bool Json() const { return info_.json; }

  // The header lines for a person, each begun by `prefix` ("" or "# "); nothing with
  // --json, whose envelope carries the same. It warns when the plug-in or the sample
  // libraries are of another build than the inspector.
  void PrintHeader(const std::string& prefix) const;
  // "the plug-in is of build X and the inspector of build Y; ..." when the plug-in or a
  // sample library is of another build than the inspector; else empty.
  std::string BuildMismatch() const;
  // One envelope line on standard output.
  void PrintAnswer(nlohmann::json answer) const;
  // A line for a person between answers: "(text)" on standard output, or a note object
  // on standard error with --json.
  void Note(const std::string& text) const;
  // An error on standard error; returns `exitCode`.
  int Fail(int exitCode, const std::string& message) const;

 private:
  RunInfo info_;
};

// An error before any report exists (a bad command line, whose command is none, a lab
// that cannot be read, a plug-in that cannot be loaded); returns `exitCode`. With --json,
// `details` are further members of the error object (a lab's "errors").
int FailEarly(bool json, std::optional<Command> command, int exitCode, const std::string& message,
              const nlohmann::json& details = nullptr);

// Text for JSON: 8-bit names as UTF-8.
nlohmann::json JsonText(const std::string& text);
// One line of JSON, never throwing on odd text.
std::string JsonLine(const nlohmann::json& value);

}  // namespace inspector
