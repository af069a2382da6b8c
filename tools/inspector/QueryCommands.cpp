// `store`, `devices` and `visa`: walk the plug-in's IviIni_ query API and print what it
// finds; `capture`: the same as a lab file.
#include <cstdio>

#include "tools/inspector/Commands.h"
#include "tools/inspector/MachineCapture.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Text.h"
#include "tools/inspector/Walk.h"

namespace inspector {
namespace {

// The walk's table, or its JSON; kExitFailed when the walk could not be made.
int Print(const Report& report, const WalkResult& walk, const char* title, const char* key,
          const std::vector<const char*>& fields, const std::vector<std::string>& heading,
          const std::vector<std::vector<std::string>>& rows) {
  // A failed walk prints no rows: its problem becomes the error message and kExitFailed the
  // result. A problem without `failed` goes out beside the rows below, and the command still ends
  // with kExitOk.
  if (walk.failed) return report.Fail(kExitFailed, walk.problem);
  if (report.Json()) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows) {
      nlohmann::json object = nlohmann::json::object();
      // Keys and cells are matched by position alone, so each row must hold at least as many cells
      // as `fields` has entries, in the same order.
      for (size_t f = 0; f < fields.size(); ++f) object[fields[f]] = JsonText(row[f]);
      list.push_back(std::move(object));
    }
    // The array is in the answer even when it is empty. The walk's own problem comes first, then
    // those of single reads.
    nlohmann::json problems = nlohmann::json::array();
    if (!walk.problem.empty()) problems.push_back(JsonText(walk.problem));
    for (const std::string& problem : walk.readProblems) problems.push_back(JsonText(problem));
    report.PrintAnswer({{key, list}, {"problems", problems}});
    return kExitOk;
  }
  if (!walk.problem.empty()) report.Note(walk.problem);
  std::printf("%s: %zu\n", title, rows.size());
  // Without rows only the count line appears, as "VISA resources: 0", and no heading over an empty
  // table.
  if (!rows.empty()) {
    std::vector<std::vector<std::string>> table{heading};
    table.insert(table.end(), rows.begin(), rows.end());
    std::printf("%s", Table(table).c_str());
  }
  for (const std::string& problem : walk.readProblems) report.Note(problem);
  return kExitOk;
}

}  // namespace

int RunStore(const PluginExports& plugin, const Report& report) {
  std::vector<LabLogicalName> names;
  // The walk fills `names` and returns only what went wrong. The rows are built even after a
  // failed walk; Print then drops them.
  const WalkResult walk = WalkStore(plugin, &names);
  std::vector<std::vector<std::string>> rows;
  for (const LabLogicalName& n : names) {
    // The order of the cells must be that of both lists given to Print: a column moved here has to
    // move among the JSON keys and in the heading too.
    rows.push_back({n.name, n.vi, n.driver, n.driverClass, n.prefix});
  }
  return Print(report, walk, "Logical names in the configuration store", "logicalNames",
               {"name", "vi", "driver", "class", "prefix"},
               {"Logical name", "VI", "Driver", "Class", "Prefix"}, rows);
}

int RunDevices(const PluginExports& plugin, const Report& report) {
  std::vector<LabDevice> devices;
  const WalkResult walk = WalkDevices(plugin, &devices);
  std::vector<std::vector<std::string>> rows;
  for (const LabDevice& d : devices) rows.push_back({d.name, d.deviceClass, d.prefix});
  return Print(report, walk, "Installed modular instruments", "devices",
               {"name", "class", "prefix"}, {"Device", "Class", "Prefix"}, rows);
}

int RunVisa(const PluginExports& plugin, const Report& report) {
  std::vector<std::string> names;
  const WalkResult walk = WalkVisa(plugin, &names);
  std::vector<std::vector<std::string>> rows;
  // One cell per row, so the JSON gives objects such as {"name": "..."} rather than bare strings,
  // in the same form as the other two commands.
  for (const std::string& name : names) rows.push_back({name});
  return Print(report, walk, "VISA resources", "visaNames", {"name"}, {"Resource"}, rows);
}

namespace {

std::string Ms(double ms) {
  char text[32];
  // One decimal, so 7300.14 becomes "7300.1 ms". snprintf cuts a longer text off at the buffer's
  // size instead of writing past it.
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// "open 7300.1 ms, count 0.0 ms, 40 reads 3.4 ms": where a source's time went.
std::string StepTimes(const SourceCapture& capture) {
  std::string text;
  for (const StepTime& time : capture.steps) {
    // Read and Next steps are shown with their number of calls, as 40 calls give "40 reads" and
    // one gives "1 read"; the other steps show only their word, whatever their count.
    const std::string step = time.step == LabStep::Read || time.step == LabStep::Next
                                 ? std::to_string(time.calls) + " " +
                                       (time.step == LabStep::Next ? "next" : "read") +
                                       (time.calls == 1 ? "" : "s")
                                 : std::string(LabStepWord(time.step));
    text += (text.empty() ? "" : ", ") + step + " " + Ms(time.ms);
  }
  return text;
}

}  // namespace

// The plug-in parameter has no name because the capture does not go through its exports:
// CaptureMachine gathers the lab, and the report supplies only the plug-in's path and identity for
// the comments.
int RunCapture(const PluginExports&, const Report& report) {
  std::vector<SourceCapture> sources;
  Lab lab = CaptureMachine(&sources);
  lab.captured = true;
  lab.codePage = SystemCodePage();
  // Where and when, and where the time went, go into the file as comments, so that
  // support reads them there; what failed and what was slow are statements, so that
  // the replay fails alike and, asked to, takes as long.
  std::string comments = "# On " + MachineName() + ", " + LocalDateTime() + ", with " +
                         report.Info().pluginPath + " (" + IdentityText(report.Info().plugin) +
                         ").\n";
  static constexpr const char* kSources[] = {"store (logical names)", "modular instruments",
                                             "VISA names"};
  // Both arrays are indexed by the numeric value of `capture.source`, so 0 must stand for the
  // store, 1 for the modular instruments and 2 for the VISA names. A new or reordered source needs
  // a change in both.
  const size_t counts[] = {lab.logicalNames.size(), lab.devices.size(), lab.visaNames.size()};
  for (const SourceCapture& capture : sources) {
    const auto i = static_cast<size_t>(capture.source);
    // With 12 names, 7303.5 ms in all and two steps, the line reads "# VISA names: 12 read in
    // 7303.5 ms (open 7300.1 ms, 12 nexts 3.4 ms)". A problem follows after a semicolon, led by
    // the library's name.
    std::string line = std::string("# ") + kSources[i] + ": " + std::to_string(counts[i]) +
                       " read in " + Ms(capture.ms);
    if (!capture.steps.empty()) line += " (" + StepTimes(capture) + ")";
    if (!capture.problem.empty()) line += "; " + capture.library + " " + capture.problem;
    comments += line + "\n";
  }
  // Every comment line, the last one included, ends with a newline; otherwise the first of the
  // lab's statements would run on in a comment and be lost to the replay.
  const std::string text =
      "# Captured by ivinames-inspect capture: what the back-end libraries answered, for\n"
      "# ivinames-inspect --lab FILE (--replay-delays also replays the times measured). The\n"
      "# sessions that programs held open are not part of it: give them with --session NAME.\n" +
      comments + LabStatements(lab);
  // The lab is printed before the checks for failure, so standard output holds the text even when
  // the exit code then reports an error.
  if (report.Json()) {
    report.PrintAnswer({{"lab", JsonText(text)},
                        {"logicalNames", lab.logicalNames.size()},
                        {"devices", lab.devices.size()},
                        {"visaNames", lab.visaNames.size()}});
  } else {
    std::fputs(text.c_str(), stdout);
  }
  // A value here is the exit code to return. This check comes before the one on missing libraries,
  // so its result wins when both would apply.
  if (const std::optional<int> failed = NoBackendFailure(report)) return *failed;
  // Only the lack of all three is a failure. With one or two missing the command still ends with
  // kExitOk.
  if (lab.missing[0] && lab.missing[1] && lab.missing[2]) {
    return report.Fail(kExitFailed,
                       "none of the back-end libraries could be used, so the control shows "
                       "only the sessions that programs hold open");
  }
  return kExitOk;
}

}  // namespace inspector
