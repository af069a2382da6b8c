// The inspector's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspector {

enum class Command { List, Store, Devices, Visa, Help };

// Which kinds of names the control shows: its display filter.
enum class Shown : uint32_t { Logical = 0x1000, Visa = 0x2000, Both = 0x3000 };

struct Options {
  Command command = Command::Help;
  std::string labPath;  // empty: the built-in sample lab
  bool real = false;    // the back-end libraries installed on the machine
  std::string dllPath = "ivinames.dll";
  int32_t mode = 0;
  Shown shown = Shown::Both;
  std::optional<std::string> typeClass;
  std::vector<std::string> sessions;
  bool watch = false;
  std::optional<unsigned> watchCount;  // further requests; none: until stopped
  double intervalSeconds = 3.0;
  bool json = false;
};

// Parses the arguments after the program name. Null, with a message for the user in
// `error`, when they are not a valid command line.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error);

extern const char kUsage[];

}  // namespace inspector
