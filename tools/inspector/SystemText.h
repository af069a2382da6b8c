// What the inspector asks Windows about files and modules: full paths, the system's
// reason for a failure, and 8-bit text as UTF-8 for JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inspector {

// "error 2: The system cannot find the file specified", with "%1" in the system's text
// replaced by `file`.
std::string SystemMessage(uint32_t code, const std::string& file);

// `path` made absolute against the current folder; `path` itself when that fails.
std::string FullPath(const std::string& path);

// The folder of the running program, with a trailing backslash; empty when unknown.
std::string ProgramFolder();

// The full path of a loaded module (null: the program); empty when unknown.
std::string ModulePath(void* module);

// 8-bit text of the system's code page as UTF-8, as JSON carries text.
std::string Utf8(std::string_view text);

// Equal ignoring the case of A to Z only, as the plug-in compares names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace inspector
