// The command line through CLI11: its parser, help texts and usage errors.
#include "tools/inspector/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace inspector {
namespace {

constexpr const char* kDescription =
    "Loads ivinames.dll as the Kandro host does and shows what it answers, on the sample\n"
    "lab, a lab file, or the back-end libraries of this machine.";

constexpr const char* kFooter =
    "Where the names come from:\n"
    "  By default the sample lab: samplelab\\lab.txt beside the program when that file\n"
    "  exists (edit it to change what the commands show), else the copy built into the\n"
    "  program, served by the sample back-end libraries of the samplelab folder. --lab\n"
    "  serves another lab file; --real uses the back-end libraries of this machine.\n"
    "  The inspector loads the plug-in ivinames.dll beside itself, unless --dll names\n"
    "  another file; with --real the plug-in loads stalwen.dll, stalwen_visa.dll and\n"
    "  zoModInst_64.dll by name, so those beside the program come first, then those of\n"
    "  the system folders, the current folder and PATH. Relative paths of --dll and\n"
    "  --lab are taken from the current folder. Every command first says which plug-in\n"
    "  file (and, with --real, which libraries) it loaded, and which lab it serves.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the plug-in or a back-end library answered a failure, or broke the host's\n"
    "     contract; list, capture and explain with --real: no back-end library could be\n"
    "     used, or one found is a sample-lab stand-in (unless --allow-stand-ins); a lab\n"
    "     that records every library as missing; explain: no source holds the name\n"
    "  2  a bad command line\n"
    "  3  a lab file that cannot be read or has an error (with --watch: at any time\n"
    "     during the watch, a deleted file included); a trace file that cannot be read\n"
    "     or holds no trace line\n"
    "  4  the plug-in or the sample back-end libraries cannot be loaded or lack an export\n"
    "  130  list stopped by Ctrl-C (after its summary and a closing line)\n"
    "\n"
    "Run 'ivinames-inspect help COMMAND' for the options of a command.";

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

constexpr const char* kCommonOptions =
    "Options of every command (before or after it): --lab FILE, --real, --dll PATH,\n"
    "--json, --allow-stand-ins, --replay-delays; see ivinames-inspect --help.";

constexpr Command kCommands[] = {Command::List,    Command::Store,   Command::Devices,
                                 Command::Visa,    Command::Explain, Command::Capture,
                                 Command::Trace,   Command::Version, Command::Help};

// The names a command line may give as the command, and the options that take a value.
constexpr const char* kCommandNames[] = {"list",    "explain", "store", "devices",
                                         "visa",    "capture", "trace", "help"};
constexpr const char* kValueOptions[] = {"--lab",    "--dll",     "--mode",  "--filter",
                                         "--type-class", "--session", "--interval"};
constexpr const char* kOptionNames[] = {
    "--lab",     "--real",    "--dll",      "--json",    "--allow-stand-ins", "--replay-delays",
    "--version",
    "--help",    "--mode",    "--filter",   "--type-class", "--session",      "--watch",
    "--interval"};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsOneOf(const std::string& text, const auto& names) {
  return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

// The command line as a Windows console user may type it, made what the parser takes:
// "/?" asks for help, and a command or the display filter may come in any case. The
// name of explain and the values of the other options are left as they are.
std::vector<std::string> Normalized(const std::vector<std::string>& arguments) {
  std::vector<std::string> normal;
  bool commandSeen = false;
  bool helpSeen = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    const bool isValue = i > 0 && IsOneOf(Lower(arguments[i - 1]), kValueOptions);
    if (argument == "/?" || argument == "-?") {
      argument = "--help";
    } else if (!isValue && argument.rfind("--", 0) == 0) {
      // An option's name in any case; a value after '=' as it is (a --filter value
      // is taken in any case below).
      const size_t equals = argument.find('=');
      argument = Lower(argument.substr(0, equals)) +
                 (equals == std::string::npos ? std::string() : argument.substr(equals));
      if (argument.rfind("--filter=", 0) == 0) argument = Lower(argument);
    } else if (isValue && Lower(arguments[i - 1]) == "--filter") {
      argument = Lower(argument);
    } else if (Lower(argument).rfind("--filter=", 0) == 0) {
      argument = Lower(argument);
    } else if (!isValue && argument.rfind("-", 0) != 0 && (!commandSeen || helpSeen) &&
               IsOneOf(Lower(argument), kCommandNames)) {
      argument = Lower(argument);
      helpSeen = !commandSeen && argument == "help";
      if (commandSeen) helpSeen = false;
      commandSeen = true;
    }
    normal.push_back(std::move(argument));
  }
  return normal;
}

// The edit distance of two short words, for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " Did you mean 'list'?" for a word near one of `names`; empty when none is near.
template <typename Names>
std::string Suggestion(const std::string& word, const Names& names) {
  std::string best;
  size_t bestDistance = 3;  // at most two edits away
  const std::string key = Lower(word.substr(0, word.find('=')));
  for (const char* name : names) {
    const size_t distance = Distance(key, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best.empty() ? std::string() : " Did you mean '" + best + "'?";
}

// The parser's message in the program's own words, with a suggestion where one fits.
std::string UsageMessage(const CLI::ParseError& failure, const std::vector<std::string>& arguments,
                         const CLI::App& app) {
  const std::string message = failure.what();
  constexpr std::string_view kUnexpected = "The following argument was not expected: ";
  constexpr std::string_view kUnexpectedMany = "The following arguments were not expected: ";
  std::string word;
  if (message.rfind(kUnexpected, 0) == 0) {
    word = message.substr(kUnexpected.size());
  } else if (message.rfind(kUnexpectedMany, 0) == 0) {
    // Of several, an option first: a value after a mistyped option is only its echo.
    const std::string words = message.substr(kUnexpectedMany.size());
    for (size_t at = 0; at < words.size();) {
      const size_t end = std::min(words.find(' ', at), words.size());
      const std::string candidate = words.substr(at, end - at);
      if (word.empty() || (candidate.rfind("-", 0) == 0 && word.rfind("-", 0) != 0)) {
        word = candidate;
      }
      at = end + 1;
    }
  } else if (message.find("At Most 1 required") != std::string::npos) {
    return "give one command at a time";
  } else {
    return message;
  }
  if (word.rfind("-", 0) == 0) {
    // An option of other commands than the one given is told as such.
    const std::string name = Lower(word.substr(0, word.find('=')));
    std::string owners;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_option_no_throw(name) != nullptr) {
        owners += (owners.empty() ? "" : " and ") + command->get_name();
      }
    }
    if (!owners.empty()) {
      const auto command = std::find_if(arguments.begin(), arguments.end(),
                                        [](const auto& a) { return IsOneOf(a, kCommandNames); });
      return "'" + name + "' is an option of " + owners + ", not of " +
             (command == arguments.end() ? std::string("--version") : *command);
    }
    return "'" + word + "' is not an option of this command." + Suggestion(word, kOptionNames);
  }
  const bool commandGiven = std::any_of(arguments.begin(), arguments.end(), [](const auto& a) {
    return IsOneOf(a, kCommandNames);
  });
  if (!commandGiven) {
    return "'" + word + "' is not a command." + Suggestion(word, kCommandNames) +
           " The commands: list, explain, store, devices, visa, capture, trace, help";
  }
  if (IsOneOf(word, kCommandNames)) {
    return "give one command at a time ('" + word + "' is a second one)";
  }
  return "'" + word + "' is not a command's argument here (one command at a time; explain "
         "takes one NAME, trace one FILE)." + Suggestion(word, kCommandNames);
}

// The options that list and explain share: what the control passes and the sessions.
void AddControlOptions(CLI::App* command, Options& options, std::string& filter) {
  command->add_option("--mode", options.mode,
                      "0 refresh what changed (default), 1 refresh all, 2 refresh none")
      ->type_name("0|1|2")
      ->check(CLI::Range(0, 2).description(""));
  command->add_option("--filter", filter, "the control's display filter (default both)")
      ->type_name("logical|visa|both")
      ->check(CLI::IsMember({"logical", "visa", "both"}, CLI::ignore_case).description(""));
  command->add_option("--type-class", options.typeClass, "the control's type class, e.g. IviDmm")
      ->type_name("CLASS");
  command
      ->add_option("--session", options.sessions,
                   "a session that a program holds open (repeatable; adds to the lab's own)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->take_all()
      ->check([](const std::string& name) {
        return name.empty() ? std::string("a session needs a name") : std::string();
      });
}

std::optional<unsigned> Count(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

const char* CommandName(Command command) {
  switch (command) {
    case Command::List:
      return "list";
    case Command::Store:
      return "store";
    case Command::Devices:
      return "devices";
    case Command::Visa:
      return "visa";
    case Command::Explain:
      return "explain";
    case Command::Capture:
      return "capture";
    case Command::Trace:
      return "trace";
    case Command::Version:
      return "version";
    case Command::Help:
      break;
  }
  return "help";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error,
                                    bool* json, std::optional<Command>* given) {
  *json = std::any_of(arguments.begin(), arguments.end(),
                      [](const std::string& a) { return Lower(a) == "--json"; });
  // The command that a bad command line was meant for, so that its error names it.
  for (const std::string& argument : Normalized(arguments)) {
    if (given->has_value()) break;
    if (argument == "--version") *given = Command::Version;
    for (const Command command : kCommands) {
      if (argument == CommandName(command) && command != Command::Help) *given = command;
    }
  }
  Options options;
  CLI::App app(kDescription, "ivinames-inspect");
  app.require_subcommand(0, 1);
  // Options are --name only: "/?" is mapped to --help beforehand, and anything else
  // that starts with a slash is a path (a FILE or NAME), not an option.
  app.allow_windows_style_options(false);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("SUBCOMMANDS", "COMMANDS");
  app.add_option("--lab", options.labPath, "serve this lab file instead of the sample lab")
      ->type_name("FILE");
  app.add_flag("--real", options.real, "use the back-end libraries installed on this machine");
  app.add_option("--dll", options.dllPath,
                 "the plug-in to load (default: ivinames.dll beside the program)")
      ->type_name("PATH");
  app.add_flag("--json", options.json,
               "machine-readable output (README.txt beside the program has the schema)");
  app.add_flag("--allow-stand-ins", options.allowStandIns,
               "with --real, accept the sample-lab stand-ins as the libraries found");
  app.add_flag("--replay-delays", options.replayDelays,
               "serve a captured lab with the times its capture measured (slow, as the machine)");
  bool versionWanted = false;
  CLI::Option* version = app.add_flag("--version", versionWanted,
                                      "the inspector's version and that of the plug-in it loads");

  std::string filter = "both";
  std::string watch;
  CLI::App* list = app.add_subcommand(
      "list", "the rows of the instrument-name control, as GetIOControlNames gives them");
  AddControlOptions(list, options, filter);
  CLI::Option* watchOption =
      list->add_option("--watch", watch,
                       "ask again every --interval seconds and show what changed, COUNT times "
                       "or until stopped; a --lab file is read again each time")
          ->type_name("[COUNT]")
          ->expected(0, 1);
  list->add_option("--interval", options.intervalSeconds,
                   "the pause between two requests of --watch (default 3)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.05, 3600.0).description(""));
  list->footer(std::string(kListFooter) + "\n\n" + kCommonOptions);

  CLI::App* explain = app.add_subcommand(
      "explain", "why a name is in the list or not: its source, the filters, its sessions");
  explain->add_option("NAME", options.name, "the name to explain")->required();
  AddControlOptions(explain, options, filter);
  app.add_subcommand("store",
                     "each logical name of the configuration store: VI, driver, class, prefix");
  app.add_subcommand("devices", "each installed modular instrument: name, class, prefix");
  app.add_subcommand("visa", "each VISA resource name that is present");
  app.add_subcommand("capture",
                     "what the back-end libraries answer, as a lab file that --lab reads back "
                     "(capture --real > lab.txt)");
  CLI::App* trace = app.add_subcommand(
      "trace", "a support trace (IVINAMES_TRACE) summarised: requests, workers, bindings");
  trace->add_option("FILE", options.traceFile, "the trace file")->required();
  CLI::App* help = app.add_subcommand("help", "this text, or that of a command");
  std::string helpFor;
  help->add_option("COMMAND", helpFor, "the command")
      ->check(CLI::IsMember({"list", "explain", "store", "devices", "visa", "capture", "trace"},
                            CLI::ignore_case)
                  .description(""));
  // Set after the commands, which would take it over as their own.
  app.footer(kFooter);
  for (CLI::App* command : app.get_subcommands({})) {
    command->fallthrough();
    command->group("Commands");
    if (command->get_footer().empty()) command->footer(kCommonOptions);
  }

  const std::vector<std::string> normal = Normalized(arguments);
  std::vector<std::string> reversed(normal.rbegin(), normal.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    options.command = Command::Help;
    options.helpText = app.help();
    return options;
  } catch (const CLI::ParseError& failure) {
    *error = UsageMessage(failure, normal, app);
    return std::nullopt;
  }
  if (options.real && !options.labPath.empty()) {
    *error = "--lab and --real exclude each other";
    return std::nullopt;
  }
  if (help->parsed()) {
    options.command = Command::Help;
    // app.help() would give the text of the command chosen, here help itself.
    options.helpText =
        helpFor.empty()
            ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
            : app.get_subcommand(Lower(helpFor))->help();
    return options;
  }
  if (version->count() > 0) {
    options.command = Command::Version;
  } else {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.empty()) {
      *error = "no command given";
      return std::nullopt;
    }
    for (const Command command : kCommands) {
      if (chosen.front()->get_name() == CommandName(command)) options.command = command;
    }
  }
  options.shown = filter == "logical" ? Shown::Logical
                  : filter == "visa"  ? Shown::Visa
                                      : Shown::Both;
  if (watchOption->count() > 0) {
    options.watch = true;
    if (!watch.empty()) {
      options.watchCount = Count(watch);
      if (!options.watchCount) {
        *error = "--watch: COUNT is a count of 1 or more, not '" + watch + "'";
        return std::nullopt;
      }
    }
  }
  return options;
}

}  // namespace inspector
