// ivinames-inspect: a console program that acts as the Kandro host. It exports the host
// functions (the stand-in host, tools/host) and the hub of the sample back-end
// libraries, loads ivinames.dll as the host does and shows what it answers.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tools/host/HostStandIn.h"
#include "tools/inspector/CommandTable.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/LabScenario.h"
#include "tools/inspector/LabSource.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

// A failing step in words: "the store's count (IviIni_GetNumberOfLogicalNames)".
std::string StepText(const LabFailure& failure) {
  const std::string n = std::to_string(failure.entry);
  switch (failure.source) {
    case LabSourceName::Store:
      if (failure.step == LabStep::Open) return "the store's open (IviIni_OpenIniFile)";
      if (failure.step == LabStep::Count) {
        return "the store's count (IviIni_GetNumberOfLogicalNames)";
      }
      if (failure.step == LabStep::Name) return "the read of logical name " + n;
      if (failure.step == LabStep::Vi) return "the read of the VI of logical name " + n;
      return std::string("the read of the ") + LabStepWord(failure.step) + " of logical name " + n;
    case LabSourceName::Modular:
      if (failure.step == LabStep::Open) {
        return "the modular-instrument session's open (zoModInst_OpenInstalledDevicesSession)";
      }
      return std::string("the read of the ") + LabStepWord(failure.step) + " of device " + n;
    case LabSourceName::Visa:
      break;
  }
  if (failure.step == LabStep::First) {
    return "the first VISA call (IviIni_GetNumberOfVisaNames: the count and the first name)";
  }
  return "the VISA read after " + n + (failure.entry == 1 ? " name" : " names") +
         " (IviIni_GetNextVisaName)";
}

// What a person should know of the lab before its answers.
void NoteLab(const Lab& lab, const LabSource& source, const Options& options, RunInfo* info) {
  static constexpr const char* kLibraries[] = {"the configuration store's library stalwen.dll",
                                               "the modular-instrument library zoModInst_64.dll",
                                               "the VISA-name library stalwen_visa.dll"};
  bool allMissing = true;
  for (int i = 0; i < 3; ++i) {
    allMissing = allMissing && lab.missing[i];
    if (lab.missing[i]) {
      info->labNotes.push_back("the lab records " + std::string(kLibraries[i]) +
                               " as missing: its calls answer -1");
    }
  }
  for (const LabFailure& failure : lab.failures) {
    info->labNotes.push_back("the lab records " + StepText(failure) + " as failing with status " +
                             StatusText(failure.status));
  }
  if (lab.captured && !lab.delays.empty() && !options.replayDelays) {
    info->labNotes.push_back("the capture's measured times (" +
                             std::to_string(lab.delays.size()) +
                             (lab.delays.size() == 1 ? " delay line" : " delay lines") +
                             ") are not replayed; --replay-delays replays them");
  }
  info->labMissesEverySource = allMissing;
  const bool anyMissing =
      std::any_of(std::begin(lab.missing), std::end(lab.missing), [](bool m) { return m; });
  if (lab.Empty() && lab.failures.empty() && !anyMissing) {
    info->labNotes.push_back(source.Describe() + " holds no names and no sessions");
  }
}

// Serves the lab and selects the sample libraries; on failure, the exit status.
std::optional<int> ServeTheLab(const Options& options, LabSource& source, RunInfo* info,
                               std::optional<Lab>* served) {
  std::string error;
  std::optional<Lab> lab = source.Read(&error, &info->labNotes);
  if (!lab) {
    // For a script, each error of the lab on its own, with its file and line.
    nlohmann::json errors = nlohmann::json::array();
    for (const LabError& failure : source.Errors()) {
      errors.push_back({{"file", JsonText(source.Path().empty() ? "the built-in sample lab"
                                                                : source.Path())},
                        {"line", failure.line},
                        {"message", JsonText(failure.message)}});
    }
    return FailEarly(options.json, options.command, kExitLab, error, {{"errors", errors}});
  }
  *served = *lab;
  NoteLab(*lab, source, options, info);
  ServeLab(std::move(*lab), options.replayDelays);
  std::string tried;
  if (!SelectSampleBackends(&info->sampleLibraries, &tried)) {
    const std::string missing = "the sample back-end libraries are not beside the program "
                                "(looked in " + tried + "); --real uses the machine's own";
    // --version still tells what is there.
    if (options.command != VersionCommand()) {
      return FailEarly(options.json, options.command, kExitLibrary, missing);
    }
    info->labNotes.push_back(missing);
  } else {
    for (const char* file : {"stalwen.dll", "stalwen_visa.dll", "zoModInst_64.dll"}) {
      BackendLibrary library;
      library.file = file;
      library.path = info->sampleLibraries + "\\" + file;
      library.identity = IdentifyFile(library.path);
      library.lookedIn = {info->sampleLibraries};
      info->sampleBackends.push_back(std::move(library));
    }
  }
  info->sourceKind = source.Kind() == LabKind::File ? "lab" : "sample";
  info->sourcePath = source.Path();
  info->sourceText = source.Describe();
  return std::nullopt;
}

int Run(const std::vector<std::string>& arguments) {
  std::string error;
  bool json = false;
  std::optional<Command> given;
  const std::optional<Options> options = ParseOptions(arguments, &error, &json, &given);
  if (!options) {
    return FailEarly(json, given, kExitUsage,
                     error + (json ? "" : "\nRun 'ivinames-inspect --help' for the commands "
                                          "and options."));
  }
  if (options->command == HelpCommand()) {
    std::fputs(options->helpText.c_str(), stdout);
    return kExitOk;
  }
  const CommandRow& command = *options->command;
  RunInfo info;
  info.command = options->command;
  info.json = options->json;
  info.inspectorPath = ProgramPath();
  info.inspector = IdentifyFile(info.inspectorPath);
  LabSource source(options->labPath);
  const std::optional<Lab> none;
  if (!command.loadsPlugin) {
    // Reading a trace needs neither the plug-in nor a lab.
    info.sourceKind = "trace";
    info.sourcePath = FullPath(options->traceFile);
    info.sourceText = "the trace file " + info.sourcePath;
    return command.run({*options, nullptr, Report(std::move(info)), source, none});
  }
  std::optional<Lab> lab;
  if (options->real) {
    info.sourceKind = "real";
    info.sourceText = "the back-end libraries of this machine";
    info.backends = FindBackends();
  } else if (const std::optional<int> failed = ServeTheLab(*options, source, &info, &lab)) {
    return *failed;
  }

  const std::unique_ptr<PluginExports> plugin =
      LoadPlugin(options->dllPath, &info.pluginPath, &error);
  if (!plugin) return FailEarly(options->json, options->command, kExitLibrary, error);
  info.plugin = IdentifyFile(info.pluginPath);
  info.trace = ReadTraceSetting();

  const Report report(std::move(info));
  if (command.headerPrefix != nullptr) report.PrintHeader(command.headerPrefix);
  if (command.notesLab) {
    for (const std::string& note : report.Info().labNotes) report.Note(note);
  }
  const int status = command.run({*options, plugin.get(), report, source, lab});
  // The stand-in host notes every breach of the host's contract: a plug-in that commits
  // one is at fault even when its answer looked right.
  const std::string faults = standin::FaultReport();
  if (!faults.empty()) {
    return report.Fail(kExitFailed, "the plug-in broke the host's contract:\n" + faults);
  }
  if (status == kExitOk && options->command != VersionCommand() && !options->allowStandIns) {
    if (const std::optional<int> failed = StandInFailure(report)) return *failed;
  }
  return status;
}

}  // namespace

int RunVersion(const Report& report) {
  const RunInfo& info = report.Info();
  if (report.Json()) {
    report.PrintAnswer({{"inspector", IVINAMES_VERSION},
                        {"build", info.inspector.build ? nlohmann::json(*info.inspector.build)
                                                       : nlohmann::json()},
                        {"buildsAgree", report.BuildMismatch().empty()}});
  } else {
    std::printf("ivinames-inspect %s%s (%s)\n", IVINAMES_VERSION,
                info.inspector.build ? (", build " + *info.inspector.build).c_str() : "",
                info.inspectorPath.c_str());
    report.PrintHeader("");
    for (const BackendLibrary& library : info.sampleBackends) {
      std::printf("  %s: %s\n", library.file.c_str(), IdentityText(library.identity).c_str());
    }
    for (const std::string& note : info.labNotes) report.Note(note);
  }
  return kExitOk;
}

}  // namespace inspector

int main(int argc, char** argv) {
  // Whole blocks, not a write a line: a console or a pipe takes a write as long as a
  // file takes a block, and a list of many thousand rows is as many lines. Every answer
  // and note still ends with a flush, so that a watch shows each as it comes.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // Names are the system's ANSI text; the console shows its own code page unless told.
  inspector::ShowSystemTextOnConsole();
  try {
    return inspector::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ivinames-inspect: %s\n", failure.what());
    return inspector::kExitFailed;
  }
}
