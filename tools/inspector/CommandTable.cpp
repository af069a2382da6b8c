// The rows of the command table, with each command's own options.
#include "tools/inspector/CommandTable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace inspector {
namespace {

constexpr const char* kListFooter =
    "The rows: the logical names, modular instruments and open sessions in natural\n"
    "order, a rule, the VISA names, a rule, while a source is still being read the row\n"
    "<Searching for more> and a rule, then the control's own two commands, which close\n"
    "every list (shown by their identifiers, 3 and 2: what each does is the host's). A\n"
    "name marked (open session) is one that a program in the host holds open. The plain\n"
    "output ends with a summary line and the request times: the plug-in's beside the\n"
    "inspector's own.\n"
    "\n"
    "--mode shows from the second answer on: the first answer after the warm-up always\n"
    "runs as a full refresh (mode 1), whatever mode the control passes. Later answers\n"
    "(the repeats while the list grows, and --watch) run in the mode given, the repeats\n"
    "while it grows in mode 0.";

// The options that list and explain share: what the control passes and the sessions.
void AddControlOptions(CLI::App& command, ParsedValues& values) {
  Options& options = values.options;
  command.add_option("--mode", options.mode,
                     "0 refresh what changed (default), 1 refresh all, 2 refresh none")
      ->type_name("0|1|2")
      ->check(CLI::Range(0, 2).description(""));
  command.add_option("--filter", values.filter, "the control's display filter (default both)")
      ->type_name("logical|visa|both")
      ->check(CLI::IsMember({"logical", "visa", "both"}, CLI::ignore_case).description(""));
  command.add_option("--type-class", options.typeClass, "the control's type class, e.g. IviDmm")
      ->type_name("CLASS");
  command
      .add_option("--session", options.sessions,
                  "a session that a program holds open (repeatable; adds to the lab's own)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->take_all()
      ->check([](const std::string& name) {
        return name.empty() ? std::string("a session needs a name") : std::string();
      });
}

void AddListOptions(CLI::App& list, ParsedValues& values) {
  AddControlOptions(list, values);
  values.watchOption =
      list.add_option("--watch", values.watch,
                      "ask again every --interval seconds and show what changed, COUNT times "
                      "or until stopped; a --lab file is read again each time")
          ->type_name("[COUNT]")
          ->expected(0, 1);
  list.add_option("--interval", values.options.intervalSeconds,
                  "the pause between two requests of --watch (default 3)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.05, 3600.0).description(""));
  list.footer(kListFooter);
}

void AddExplainOptions(CLI::App& explain, ParsedValues& values) {
  explain.add_option("NAME", values.options.name, "the name to explain")->required();
  AddControlOptions(explain, values);
}

void AddTraceOptions(CLI::App& trace, ParsedValues& values) {
  trace.add_option("FILE", values.options.traceFile, "the trace file")->required();
}

void AddHelpOptions(CLI::App& help, ParsedValues& values) {
  std::vector<std::string> topics;
  for (const CommandRow& row : CommandRows()) {
    if (IsHelpTopic(row)) topics.emplace_back(row.name);
  }
  help.add_option("COMMAND", values.helpFor, "the command")
      ->check(CLI::IsMember(topics, CLI::ignore_case).description(""));
}

int List(const CommandInput& in) {
  return RunList(in.options, *in.plugin, in.report,
                 ListSetup{in.lab, in.options.real ? nullptr : &in.source});
}
int Explain(const CommandInput& in) {
  return RunExplain(in.options, *in.plugin, in.report,
                    in.lab ? in.lab->sessions : std::vector<std::string>{});
}
int Store(const CommandInput& in) { return RunStore(*in.plugin, in.report); }
int Devices(const CommandInput& in) { return RunDevices(*in.plugin, in.report); }
int Visa(const CommandInput& in) { return RunVisa(*in.plugin, in.report); }
int Capture(const CommandInput& in) { return RunCapture(*in.plugin, in.report); }
int Trace(const CommandInput& in) { return RunTrace(in.options, in.report); }
int Version(const CommandInput& in) { return RunVersion(in.report); }

// In the order of the help.
constexpr CommandRow kRows[] = {
    {"list",
     "the rows of the instrument-name control, as GetIOControlNames gives them",
     &AddListOptions, &List, true, "", true},
    {"explain",
     "why a name is in the list or not: its source, the filters, its sessions",
     &AddExplainOptions, &Explain, true, "", true},
    {"store",
     "each logical name of the configuration store: VI, driver, class, prefix", nullptr, &Store,
     true, "", true},
    {"devices", "each installed modular instrument: name, class, prefix",
     nullptr, &Devices, true, "", true},
    {"visa", "each VISA resource name that is present", nullptr, &Visa, true, "",
     true},
    {"capture",
     "what the back-end libraries answer, as a lab file that --lab reads back "
     "(capture --real > lab.txt)",
     nullptr, &Capture, true, "# ", false},
    {"trace",
     "a support trace (IVINAMES_TRACE) summarised: requests, workers, bindings",
     &AddTraceOptions, &Trace, false, "", false},
    {"help", "this text, or that of a command", &AddHelpOptions, nullptr, false,
     nullptr, false},
    // Asked for by --version, which prints the header itself.
    {"version", nullptr, nullptr, &Version, true, nullptr, false},
};

}  // namespace

std::span<const CommandRow> CommandRows() { return kRows; }

namespace {

Command Named(std::string_view name) {
  return &*std::find_if(std::begin(kRows), std::end(kRows),
                        [name](const CommandRow& row) { return row.name == name; });
}

}  // namespace

Command HelpCommand() { return Named("help"); }
Command VersionCommand() { return Named("version"); }

bool IsHelpTopic(const CommandRow& row) { return row.summary != nullptr && &row != HelpCommand(); }

const char* CommandName(Command command) { return command->name; }

}  // namespace inspector
