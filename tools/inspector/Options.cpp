// Parsing the command line: a command, then options in any order.
#include "tools/inspector/Options.h"

#include <charconv>
#include <cstdlib>

namespace inspector {

const char kUsage[] =
    "Usage: ivinames-inspect <command> [options]\n"
    "\n"
    "Loads ivinames.dll as the Kandro host does and shows what it answers, on the\n"
    "built-in sample lab, a lab file, or the back-end libraries of this machine.\n"
    "\n"
    "Commands:\n"
    "  list      the rows of the instrument-name control, as GetIOControlNames gives them\n"
    "  store     each logical name of the configuration store: VI, driver, class, prefix\n"
    "  devices   each installed modular instrument: name, class, prefix\n"
    "  visa      each VISA resource name that is present\n"
    "  help      this text (also --help)\n"
    "\n"
    "Where the names come from:\n"
    "  --lab FILE          serve this lab file instead of the built-in sample lab\n"
    "  --real              use the back-end libraries installed on this machine\n"
    "  --dll PATH          the plug-in to load (default ivinames.dll beside the program)\n"
    "\n"
    "Options of list:\n"
    "  --mode 0|1|2        0 refresh what changed (default), 1 refresh all, 2 refresh none;\n"
    "                      while the list still grows, the repeats ask in mode 0\n"
    "  --filter logical|visa|both\n"
    "                      the control's display filter (default both)\n"
    "  --type-class CLASS  the control's type class, e.g. IviDmm\n"
    "  --session NAME      a session that a program holds open (repeatable; adds to the\n"
    "                      lab's own)\n"
    "  --watch[=COUNT]     ask again every few seconds and show what changed, COUNT times\n"
    "                      or until stopped; a --lab file is read again each time, so\n"
    "                      its edits show as a real machine's changes would\n"
    "  --interval SECONDS  the pause between two requests of --watch (default 3)\n"
    "  --json              machine-readable output, one JSON object per answer\n";

namespace {

std::optional<Command> CommandNamed(const std::string& name) {
  if (name == "list") return Command::List;
  if (name == "store") return Command::Store;
  if (name == "devices") return Command::Devices;
  if (name == "visa") return Command::Visa;
  if (name == "help" || name == "--help" || name == "-h") return Command::Help;
  return std::nullopt;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseSeconds(const std::string& text, double* seconds) {
  if (text.empty()) return false;
  char* end = nullptr;
  *seconds = std::strtod(text.c_str(), &end);
  return *end == '\0' && *seconds >= 0.05 && *seconds <= 3600;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error) {
  Options options;
  if (arguments.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  const std::optional<Command> command = CommandNamed(arguments[0]);
  if (!command) {
    *error = "unknown command '" + arguments[0] + "'";
    return std::nullopt;
  }
  options.command = *command;
  bool listOption = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The value of an option that takes one, as the next argument.
    const auto value = [&](std::string* out) {
      if (i + 1 >= arguments.size()) {
        *error = argument + " needs a value";
        return false;
      }
      *out = arguments[++i];
      return true;
    };
    std::string text;
    if (argument == "--help" || argument == "-h") {
      options.command = Command::Help;
    } else if (argument == "--lab") {
      if (!value(&options.labPath)) return std::nullopt;
    } else if (argument == "--real") {
      options.real = true;
    } else if (argument == "--dll") {
      if (!value(&options.dllPath)) return std::nullopt;
    } else if (argument == "--mode") {
      if (!value(&text)) return std::nullopt;
      if (!ParseNumber(text, &options.mode) || options.mode < 0 || options.mode > 2) {
        *error = "--mode takes 0, 1 or 2, not '" + text + "'";
        return std::nullopt;
      }
      listOption = true;
    } else if (argument == "--filter") {
      if (!value(&text)) return std::nullopt;
      if (text == "logical") {
        options.shown = Shown::Logical;
      } else if (text == "visa") {
        options.shown = Shown::Visa;
      } else if (text == "both") {
        options.shown = Shown::Both;
      } else {
        *error = "--filter takes logical, visa or both, not '" + text + "'";
        return std::nullopt;
      }
      listOption = true;
    } else if (argument == "--type-class") {
      if (!value(&text)) return std::nullopt;
      options.typeClass = text;
      listOption = true;
    } else if (argument == "--session") {
      if (!value(&text)) return std::nullopt;
      options.sessions.push_back(text);
      listOption = true;
    } else if (argument == "--watch") {
      options.watch = true;
      listOption = true;
    } else if (argument.rfind("--watch=", 0) == 0) {
      unsigned count = 0;
      if (!ParseNumber(argument.substr(8), &count) || count == 0) {
        *error = "--watch=COUNT takes a count of 1 or more, not '" + argument.substr(8) + "'";
        return std::nullopt;
      }
      options.watch = true;
      options.watchCount = count;
      listOption = true;
    } else if (argument == "--interval") {
      if (!value(&text)) return std::nullopt;
      if (!ParseSeconds(text, &options.intervalSeconds)) {
        *error = "--interval takes seconds from 0.05 to 3600, not '" + text + "'";
        return std::nullopt;
      }
      listOption = true;
    } else if (argument == "--json") {
      options.json = true;
    } else {
      *error = "unknown option '" + argument + "'";
      return std::nullopt;
    }
  }
  if (options.real && !options.labPath.empty()) {
    *error = "--lab and --real exclude each other";
    return std::nullopt;
  }
  if (listOption && options.command != Command::List && options.command != Command::Help) {
    *error = "--mode, --filter, --type-class, --session, --watch and --interval belong to list";
    return std::nullopt;
  }
  return options;
}

}  // namespace inspector
