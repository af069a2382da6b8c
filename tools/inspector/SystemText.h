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

// The bytes of the file at `path`; none, with "cannot read the WHAT PATH (reason)" or
// "...: it is a folder" in `error`, when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path, const std::string& what,
                                         std::string* error);

// The folder of the running program, with a trailing backslash; empty when unknown.
std::string ProgramFolder();

// The full path of a loaded module (null: the program); empty when unknown.
std::string ModulePath(void* module);

// 8-bit text of the system's code page as UTF-8, as JSON carries text.
std::string Utf8(std::string_view text);

// The computer's name; "an unnamed computer" when it cannot be had.
std::string MachineName();
// The local time of day: "23:10:05".
std::string TimeOfDay();
// The local date and time with the offset from UTC: "2026-12-25 23:10:05 +01:00".
std::string LocalDateTime();

// Makes a console that standard output writes to show the system's ANSI code page, the
// one names come in, in place of its own (OEM) one.
void ShowSystemTextOnConsole();

// Whether every byte is below 0x80.
bool IsAscii(std::string_view text);
// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);
// UTF-8 text in the system's ANSI code page; none when a character has no place there.
std::optional<std::string> Utf8ToSystem(std::string_view text);

// Equal ignoring the case of A to Z only, as the plug-in compares names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace inspector

// For the lab source (LabSource.cpp).
namespace inspector {

// Whether `path` names a file that exists (not a folder).
bool FileExists(const std::string& path);
// The system's ANSI code page, the one names come in.
uint32_t SystemCodePage();

}  // namespace inspector
