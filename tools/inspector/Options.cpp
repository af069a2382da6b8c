// The command line through CLI11: its parser, help texts and usage errors.
#include "tools/inspector/Options.h"

#include "tools/inspector/CommandTable.h"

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

constexpr const char* kCommonOptions =
    "Options of every command (before or after it): --lab FILE, --real, --dll PATH,\n"
    "--json, --allow-stand-ins, --replay-delays; see ivinames-inspect --help.";

// Changes the ASCII letters alone, without regard to the locale, so other bytes of ANSI text pass
// through as they are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsOneOf(const std::string& text, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// The names a command line may give as the command, from the command table.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandRow& row : CommandRows()) {
    if (row.summary != nullptr) names.emplace_back(row.name);
  }
  return names;
}

// Every option of the program and of its commands, each once, as the parser knows them
// (the program's own first, then --help, then the commands'), and those that take a
// value.
struct OptionNames {
  std::vector<std::string> all;
  std::vector<std::string> valued;

  void Add(const CLI::Option& option) {
    if (option.get_positional() || option.get_lnames().empty()) return;
    const std::string name = "--" + option.get_lnames().front();
    if (IsOneOf(name, all)) return;
    all.push_back(name);
    if (option.get_type_size() != 0 && option.get_expected_min() > 0) valued.push_back(name);
  }
};

OptionNames OptionsOf(const CLI::App& app) {
  OptionNames names;
  const auto notHelp = [&app](const CLI::Option* option) { return option != app.get_help_ptr(); };
  for (const CLI::Option* option : app.get_options(notHelp)) names.Add(*option);
  names.Add(*app.get_help_ptr());
  for (const CLI::App* command : app.get_subcommands({})) {
    for (const CLI::Option* option : command->get_options()) {
      if (option != command->get_help_ptr()) names.Add(*option);
    }
  }
  return names;
}

// The command line as a Windows console user may type it, made what the parser takes:
// "/?" asks for help, and a command or the display filter may come in any case. The
// name of explain and the values of the other options are left as they are.
std::vector<std::string> Normalized(const std::vector<std::string>& arguments,
                                    const OptionNames& optionNames) {
  const std::vector<std::string> commandNames = CommandNames();
  std::vector<std::string> normal;
  bool commandSeen = false;
  bool helpSeen = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    const bool isValue = i > 0 && IsOneOf(Lower(arguments[i - 1]), optionNames.valued);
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
               IsOneOf(Lower(argument), commandNames)) {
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
  // One row of the edit-distance table is enough: after round i, row[j] is the distance between
  // the first i letters of a and the first j letters of b. It starts with the empty prefix of a,
  // which needs j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old value is kept before it is overwritten, because it is the diagonal neighbour of
      // the next column. Two swapped letters cost two edits, so "lsit" is 2 away from "list".
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " Did you mean 'list'?" for a word near one of `names`; empty when none is near.
std::string Suggestion(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = 3;  // at most two edits away
  const std::string key = Lower(word.substr(0, word.find('=')));
  for (const std::string& name : names) {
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
                         const CLI::App& app, const OptionNames& optionNames) {
  const std::vector<std::string> commandNames = CommandNames();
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
      const auto command =
          std::find_if(arguments.begin(), arguments.end(),
                       [&](const auto& a) { return IsOneOf(a, commandNames); });
      return "'" + name + "' is an option of " + owners + ", not of " +
             (command == arguments.end() ? std::string("--version") : *command);
    }
    return "'" + word + "' is not an option of this command." +
           Suggestion(word, optionNames.all);
  }
  const bool commandGiven = std::any_of(arguments.begin(), arguments.end(), [&](const auto& a) {
    return IsOneOf(a, commandNames);
  });
  if (!commandGiven) {
    std::string all;
    for (const std::string& name : commandNames) all += (all.empty() ? "" : ", ") + name;
    return "'" + word + "' is not a command." + Suggestion(word, commandNames) +
           " The commands: " + all;
  }
  if (IsOneOf(word, commandNames)) {
    return "give one command at a time ('" + word + "' is a second one)";
  }
  return "'" + word + "' is not a command's argument here (one command at a time; explain "
         "takes one NAME, trace one FILE)." + Suggestion(word, commandNames);
}

// Accepts plain decimal digits only. "3x" fails because the conversion stops before the end, "-1"
// because an unsigned conversion takes no sign, and a number too large by the error code; 0 is
// refused explicitly.
std::optional<unsigned> Count(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error,
                                    bool* json, std::optional<Command>* given) {
  *json = std::any_of(arguments.begin(), arguments.end(),
                      [](const std::string& a) { return Lower(a) == "--json"; });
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

  ParsedValues values{options};
  for (const CommandRow& row : CommandRows()) {
    if (row.summary == nullptr) continue;
    CLI::App* command = app.add_subcommand(row.name, row.summary);
    if (row.addOptions != nullptr) row.addOptions(*command, values);
  }
  // Set after the commands, which would take it over as their own.
  app.footer(kFooter);
  for (CLI::App* command : app.get_subcommands({})) {
    command->fallthrough();
    command->group("Commands");
    const std::string own = command->get_footer();
    command->footer(own.empty() ? std::string(kCommonOptions) : own + "\n\n" + kCommonOptions);
  }
  const OptionNames optionNames = OptionsOf(app);

  // The command that a bad command line was meant for, so that its error names it.
  for (const std::string& argument : Normalized(arguments, optionNames)) {
    if (given->has_value()) break;
    if (argument == "--version") *given = VersionCommand();
    for (const CommandRow& row : CommandRows()) {
      if (argument == row.name && &row != HelpCommand()) *given = &row;
    }
  }

  const std::vector<std::string> normal = Normalized(arguments, optionNames);
  std::vector<std::string> reversed(normal.rbegin(), normal.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    options.command = HelpCommand();
    options.helpText = app.help();
    return options;
  } catch (const CLI::ParseError& failure) {
    *error = UsageMessage(failure, normal, app, optionNames);
    return std::nullopt;
  }
  if (options.real && !options.labPath.empty()) {
    *error = "--lab and --real exclude each other";
    return std::nullopt;
  }
  if (app.get_subcommand(HelpCommand()->name)->parsed()) {
    options.command = HelpCommand();
    // app.help() would give the text of the command chosen, here help itself.
    options.helpText =
        values.helpFor.empty()
            ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
            : app.get_subcommand(Lower(values.helpFor))->help();
    return options;
  }
  if (version->count() > 0) {
    options.command = VersionCommand();
  } else {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.empty()) {
      *error = "no command given";
      return std::nullopt;
    }
    for (const CommandRow& row : CommandRows()) {
      if (chosen.front()->get_name() == row.name) options.command = &row;
    }
  }
  options.shown = values.filter == "logical" ? Shown::Logical
                  : values.filter == "visa"  ? Shown::Visa
                                             : Shown::Both;
  if (values.watchOption != nullptr && values.watchOption->count() > 0) {
    options.watch = true;
    if (!values.watch.empty()) {
      options.watchCount = Count(values.watch);
      if (!options.watchCount) {
        *error = "--watch: COUNT is a count of 1 or more, not '" + values.watch + "'";
        return std::nullopt;
      }
    }
  }
  return options;
}

}  // namespace inspector
