// The inspector's commands, one row each: the name a command line gives, its line of
// the help, its own options and the function that runs it. A command is its row (Command
// in Options.h). The parser, its help and its "did you mean" (Options.cpp) and the
// program's dispatch (Main.cpp) all read this table, so a command is added as a row in
// CommandTable.cpp and its Run function (declared in Commands.h).
#pragma once

#include <span>
#include <string>

#include "tools/inspector/Commands.h"
#include "tools/inspector/Options.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace inspector {

// Where the commands' own options are parsed into, besides Options itself.
struct ParsedValues {
  explicit ParsedValues(Options& target) : options(target) {}

  Options& options;
  std::string filter = "both";  // --filter, made Options::shown after the parse
  std::string watch;            // --watch's COUNT
  CLI::Option* watchOption = nullptr;
  std::string helpFor;          // help's COMMAND
};

struct CommandRow {
  const char* name;
  // The line of the help; null for the one that an option asks for (--version).
  const char* summary;
  // The command's own options; null for none.
  void (*addOptions)(CLI::App& command, ParsedValues& values);
  // Runs it; null for help, which the program answers from the parse itself.
  int (*run)(const CommandInput& input);
  // Whether it loads the plug-in (and with it serves a lab or the machine's libraries).
  bool loadsPlugin;
  // The header before its answer: "" plain, "# " as a lab file's comments; null: none.
  const char* headerPrefix;
  // Whether the lab's notes follow the header.
  bool notesLab;
};

std::span<const CommandRow> CommandRows();
// Whether `help COMMAND` explains it: every command typed as one, but help itself.
bool IsHelpTopic(const CommandRow& row);

}  // namespace inspector
