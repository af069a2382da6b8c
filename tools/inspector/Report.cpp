// The header, the envelope and the notes and errors of every command.
#include "tools/inspector/Report.h"

#include <cstdio>

#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

// An empty text becomes JSON null, so a reader tests for null and does not meet "" in the fields
// built with this.
nlohmann::json OrNull(const std::string& text) {
  return text.empty() ? nlohmann::json() : JsonText(text);
}

nlohmann::json BackendJson(const BackendLibrary& library) {
  nlohmann::json lookedIn = nlohmann::json::array();
  for (const std::string& folder : library.lookedIn) lookedIn.push_back(JsonText(folder));
  nlohmann::json missing = nlohmann::json::array();
  for (const std::string& name : library.missing) missing.push_back(name);
  nlohmann::json object = {{"library", library.file},
                           {"path", OrNull(library.path)},
                           {"usable", library.Usable()},
                           {"missing", missing},
                           {"problem", OrNull(library.problem)},
                           {"consequence", OrNull(library.consequence)},
                           {"lookedIn", lookedIn}};
  AddIdentityJson(library.identity, object);
  return object;
}

nlohmann::json TraceJson(const TraceSetting& trace) {
  // No trace gives null in place of the whole object. A trace that is on but could not be opened
  // still gives the object, with `opened` false.
  if (!trace.on) return nullptr;
  return {{"target", JsonText(trace.target)},
          {"opened", trace.opened},
          {"problem", OrNull(trace.problem)}};
}

void PrintError(bool json, std::optional<Command> command, int exitCode,
                const std::string& message, const nlohmann::json& details = nullptr) {
  // Both forms go to standard error, which keeps standard output for answers. The JSON form gives
  // null as the command when the command line named none that could be told.
  if (json) {
    nlohmann::json error = {{"schema", kJsonSchema},
                            {"command", command ? nlohmann::json(CommandName(*command))
                                                : nlohmann::json()},
                            {"error", JsonText(message)},
                            {"exitCode", exitCode}};
    // The default `details` is null, not an object, and adds nothing. The keys of an object are
    // merged at the top level and replace any of the same name, so details should not use
    // "schema", "command", "error" or "exitCode".
    if (details.is_object()) error.update(details);
    std::fprintf(stderr, "%s\n", JsonLine(error).c_str());
  } else {
    std::fprintf(stderr, "ivinames-inspect: %s\n", message.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

// The JSON library expects its strings in UTF-8, so text from the system, the libraries or the
// user is converted here before it enters a value.
nlohmann::json JsonText(const std::string& text) { return Utf8(text); }

std::string JsonLine(const nlohmann::json& value) {
  // An indent of -1 puts the whole value on one line, and `false` leaves non-ASCII characters
  // unescaped. With `replace`, bytes that are not valid UTF-8 become the replacement character;
  // the library's default would throw instead.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Report::PrintHeader(const std::string& prefix) const {
  // In JSON mode the envelope of PrintAnswer carries the paths and identities, and a header would
  // break the output as JSON.
  if (info_.json) return;
  // Each line starts with `prefix`, so with "# " the whole header reads as comments. Lines added
  // here must do the same.
  std::string header =
      prefix + "(plug-in: " + info_.pluginPath + ", " + IdentityText(info_.plugin) + ")\n";
  header += prefix + "(names from " + info_.sourceText +
            (info_.sampleLibraries.empty() ? "" : ", served by the sample libraries in " +
                                                      info_.sampleLibraries) +
            ")\n";
  if (const std::string trace = TraceText(info_.trace); !trace.empty()) {
    header += prefix + "(" + trace + ")\n";
  }
  if (const std::string mismatch = BuildMismatch(); !mismatch.empty()) {
    header += prefix + "(WARNING: " + mismatch + ")\n";
  }
  if (!info_.backends.empty()) {
    header += prefix + "(back-end libraries, loaded by name as the plug-in loads them)\n";
  }
  for (const BackendLibrary& library : info_.backends) {
    // A library with a path was found, even if it proves unusable. One without a path shows its
    // problem in the path's place, then the folders searched.
    if (!library.path.empty()) {
      header += prefix + "  " + library.file + ": " + library.path + ", " +
                IdentityText(library.identity) + "\n";
      if (library.StandIn()) {
        header += prefix + "    A SAMPLE-LAB STAND-IN, NOT THE REAL LIBRARY: it serves the "
                           "inspector's own lab, not this machine's\n";
      }
    } else {
      header += prefix + "  " + library.file + ": " + library.problem + "\n";
      header += prefix + "    looked in:";
      for (const std::string& folder : library.lookedIn) header += " " + folder + ";";
      // Each folder was added with a semicolon after it, and the newline replaces the last one: "
      // A; B;" becomes " A; B" and a line end.
      header.back() = '\n';
    }
    // This is for a library that was found but cannot be used; the problem of one not found is
    // already printed above.
    if (!library.path.empty() && !library.Usable()) {
      header += prefix + "    " + library.problem + "\n";
    }
    if (!library.consequence.empty()) {
      header += prefix + "    so " + library.consequence + "\n";
    }
  }
  std::fputs(header.c_str(), stdout);
  std::fflush(stdout);
}

std::string Report::BuildMismatch() const {
  const std::optional<std::string>& ours = info_.inspector.build;
  // Without a build of its own the inspector has nothing to compare with, and the empty result
  // means no warning.
  if (!ours) return {};
  std::string others;
  const auto compare = [&](const std::string& what, const FileIdentity& identity) {
    // A file that states no build is passed over, not counted as different.
    if (!identity.build || *identity.build == *ours) return;
    others += (others.empty() ? "" : ", ") + what + " of build " + *identity.build;
  };
  if (!info_.pluginPath.empty()) compare("the plug-in " + info_.pluginPath, info_.plugin);
  // Only the sample libraries are compared. The machine's own, in `backends`, are left out of the
  // check.
  for (const BackendLibrary& library : info_.sampleBackends) {
    compare("the sample library " + library.path, library.identity);
  }
  if (others.empty()) return {};
  return "the inspector is of build " + *ours + ", and " + others +
         ": files of two builds may not answer as this inspector describes; use the files "
         "of one package";
}

void Report::PrintAnswer(nlohmann::json answer) const {
  nlohmann::json backends = nlohmann::json::array();
  // The libraries in use: the machine's with --real, else the sample libraries.
  for (const BackendLibrary& library : info_.backends) backends.push_back(BackendJson(library));
  for (const BackendLibrary& library : info_.sampleBackends) {
    backends.push_back(BackendJson(library));
  }
  nlohmann::json inspector = {{"path", OrNull(info_.inspectorPath)}};
  AddIdentityJson(info_.inspector, inspector);
  // The trace command loads no plug-in.
  nlohmann::json plugin;
  // `plugin` starts as null and stays null in the envelope when no plug-in path is set, so the key
  // is present either way.
  if (!info_.pluginPath.empty()) {
    plugin = {{"path", JsonText(info_.pluginPath)}};
    AddIdentityJson(info_.plugin, plugin);
  }
  const nlohmann::json envelope = {
      {"schema", kJsonSchema},
      {"command", CommandName(info_.command)},
      {"source",
       {{"kind", info_.sourceKind},
        {"path", OrNull(info_.sourcePath)},
        {"description", JsonText(info_.sourceText)}}},
      {"plugin", plugin},
      {"inspector", inspector},
      {"backends", backends},
      {"trace", TraceJson(info_.trace)},
      {"answer", std::move(answer)}};
  std::printf("%s\n", JsonLine(envelope).c_str());
  std::fflush(stdout);
}

void Report::Note(const std::string& text) const {
  // JSON notes go to standard error, one object a line, so that standard output holds the envelope
  // alone. In text mode they stay in the output, among the tables they belong to.
  if (info_.json) {
    std::fprintf(stderr, "%s\n", JsonLine({{"note", JsonText(text)}}).c_str());
    std::fflush(stderr);
  } else {
    std::printf("(%s)\n", text.c_str());
    std::fflush(stdout);
  }
}

// Returns the exit code it was given, so that a command can print the error and end in one
// statement.
int Report::Fail(int exitCode, const std::string& message) const {
  PrintError(info_.json, info_.command, exitCode, message);
  return exitCode;
}

// The same error output without a Report, for failures that come before one exists; the caller
// therefore says itself whether JSON is wanted and which command, if any, was named.
int FailEarly(bool json, std::optional<Command> command, int exitCode, const std::string& message,
              const nlohmann::json& details) {
  PrintError(json, command, exitCode, message, details);
  return exitCode;
}

}  // namespace inspector
