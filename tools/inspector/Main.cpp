// ivinames-inspect: a console program that acts as the Kandro host. It exports the host
// functions (the stand-in host, tools/host) and the hub of the sample back-end
// libraries, loads ivinames.dll as the host does and shows what it answers.
#include <cstdio>

#include "tools/host/HostStandIn.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/LabBackends.h"
#include "tools/inspector/LabSource.h"

namespace inspector {
namespace {

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "ivinames-inspect: %s\n", message.c_str());
  return status;
}

// Serves the lab and selects the sample libraries; on failure, the exit status.
std::optional<int> ServeTheLab(LabSource& source, std::vector<std::string>* sessions) {
  std::string error;
  std::optional<Lab> lab = source.Read(&error);
  if (!lab) return Fail(kExitLab, error);
  *sessions = lab->sessions;
  ServeLab(std::move(*lab));
  std::string tried;
  if (!SelectSampleBackends(&tried)) {
    return Fail(kExitLibrary,
                "the sample back-end libraries are not beside the program "
                "(looked in " +
                    tried + "); --real uses the machine's own");
  }
  return std::nullopt;
}

int Run(const std::vector<std::string>& arguments) {
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, &error);
  if (!options) {
    std::fprintf(stderr,
                 "ivinames-inspect: %s\nRun 'ivinames-inspect --help' for the commands "
                 "and options.\n",
                 error.c_str());
    return kExitUsage;
  }
  if (options->command == Command::Help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  LabSource source(options->labPath);
  std::vector<std::string> sessions;
  if (!options->real) {
    if (const std::optional<int> failed = ServeTheLab(source, &sessions)) return *failed;
  }

  const std::unique_ptr<PluginExports> plugin = LoadPlugin(options->dllPath, &error);
  if (!plugin) return Fail(kExitLibrary, error);

  int status = kExitFailed;
  switch (options->command) {
    case Command::List:
      status = RunList(*options, *plugin, sessions, options->real ? nullptr : &source);
      break;
    case Command::Store:
      status = RunStore(*options, *plugin);
      break;
    case Command::Devices:
      status = RunDevices(*options, *plugin);
      break;
    case Command::Visa:
      status = RunVisa(*options, *plugin);
      break;
    case Command::Help:
      break;
  }
  if (options->real) {
    // On a real machine the first question is which libraries were found at all.
    std::fprintf(options->json ? stderr : stdout, "(the back-end libraries of this machine)\n%s",
                 LoadedBackends().c_str());
  }
  // The stand-in host notes every breach of the host's contract: a plug-in that commits
  // one is at fault even when its answer looked right.
  const std::string faults = standin::FaultReport();
  if (!faults.empty()) {
    std::fprintf(stderr, "ivinames-inspect: the plug-in broke the host's contract:\n%s",
                 faults.c_str());
    return kExitFailed;
  }
  return status;
}

}  // namespace
}  // namespace inspector

int main(int argc, char** argv) {
  try {
    return inspector::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "ivinames-inspect: %s\n", failure.what());
    return inspector::kExitFailed;
  }
}
