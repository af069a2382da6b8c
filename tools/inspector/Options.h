// The inspector's command line: a command, the options of every command (before or
// after the command) and those of the command itself, as `--opt VALUE` or `--opt=VALUE`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspector {

// A command of the inspector: its row of the command table (CommandTable.h).
struct CommandRow;
using Command = const CommandRow*;

// The command's name as the command line and the JSON output give it.
const char* CommandName(Command command);
// The two that the program answers from the command line itself.
Command HelpCommand();
Command VersionCommand();

// Which kinds of names the control shows: its display filter.
enum class Shown : uint32_t { Logical = 0x1000, Visa = 0x2000, Both = 0x3000 };

struct Options {
  Command command = HelpCommand();
  std::string helpText;  // for HelpCommand()
  std::string labPath;   // empty: the sample lab
  bool real = false;     // the back-end libraries installed on the machine
  std::string dllPath;   // empty: ivinames.dll beside the program
  bool json = false;
  bool allowStandIns = false;  // --real: sample-lab stand-ins found by name are accepted
  bool replayDelays = false;   // a captured lab's measured times are served too
  // list and explain.
  int32_t mode = 0;
  Shown shown = Shown::Both;
  std::optional<std::string> typeClass;
  std::vector<std::string> sessions;
  // list.
  bool watch = false;
  std::optional<unsigned> watchCount;  // further requests; none: until stopped
  double intervalSeconds = 3.0;
  // explain.
  std::string name;
  // trace.
  std::string traceFile;
};

// Parses the arguments after the program name. Null, with a message for the user in
// `error`, when they are not a valid command line; `json` then says whether --json was
// among them, so that the message can be given as JSON, and `given` the command that
// it names, if any.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error,
                                    bool* json, std::optional<Command>* given);

}  // namespace inspector
