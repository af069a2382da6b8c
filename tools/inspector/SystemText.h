// The inspector's one seam to Windows: what it asks the system about files, folders,
// modules and the environment (full paths, the system's reason for a failure, version
// resources, 8-bit text as UTF-8 for JSON). No other inspector file calls the system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// At most `limit` bytes of the file at `path` from byte `offset` on (none past its end);
// none when it cannot be read. For a file that grows while it is read.
std::optional<std::string> ReadFileFrom(const std::string& path, uint64_t offset, size_t limit);
// The size of the file at `path`; none when it cannot be had.
std::optional<uint64_t> FileSize(const std::string& path);

// The folder of the running program, with a trailing backslash; empty when unknown.
std::string ProgramFolder();
// The full path of the running program; empty when unknown.
std::string ProgramPath();

// Whether `path` names a folder; whether it names a file (there, and not a folder).
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// The value of the environment variable `name`; none when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

// Opens the file at `path` for appending, making it when it is missing, and closes it
// again: 0 when it could be opened, else the system's error code.
uint32_t TryOpenForAppending(const std::string& path);

// The version resource of the binary at `path`: the fixed block's file version
// ("1.0.0.0") and the FileVersion and FileDescription texts (of the first translation
// that has them, else of US English, Unicode). Each is none when the file lacks it.
struct VersionResource {
  std::optional<std::string> fileVersion;
  std::optional<std::string> versionText;
  std::optional<std::string> description;
};
VersionResource ReadVersionResource(const std::string& path);

// A module loaded by LoadLibraryA, freed when its owner ends unless it is kept.
class LoadedModule {
 public:
  // `file` loaded as LoadLibraryA loads it: a bare name searched for, a path as given.
  // Empty, with the system's error code in `error`, when it cannot be loaded.
  static LoadedModule Load(const std::string& file, uint32_t* error);
  // A back-end library's file name loaded as the plug-in loads it: a module of that
  // name already loaded, else the first file in the plug-in's folders
  // (platform::LibrarySearchFolders).
  static LoadedModule LoadAsThePlugin(const std::string& file, uint32_t* error);

  LoadedModule() = default;
  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();

  explicit operator bool() const { return handle_ != nullptr; }
  // The address of the export `name`; null when the module lacks it.
  void* Export(const char* name) const;
  // The full path of the file loaded; empty when unknown.
  std::string Path() const;
  // Leaves the module loaded until the process ends: the owner lets go without freeing.
  void Keep() { handle_ = nullptr; }
  // Frees the module, then waits at most `milliseconds` until every other hold on it has
  // ended too and it is unloaded.
  void FreeAndWaitUntilUnloaded(uint32_t milliseconds);

 private:
  explicit LoadedModule(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// 8-bit text of the system's code page as UTF-8, as JSON carries text.
std::string Utf8(std::string_view text);

// The id of this process, as trace lines give it (pid=).
uint32_t CurrentProcessId();

// The computer's name; "an unnamed computer" when it cannot be had.
std::string MachineName();
// The local time of day: "23:10:05".
std::string TimeOfDay();
// The local date and time with the offset from UTC: "2026-12-25 23:10:05 +01:00".
std::string LocalDateTime();

// From now on, Ctrl-C and Ctrl-Break in the console (or the console closing) no longer
// end the program at once: they are noted, for Interrupted() to tell, so that a long
// command can end with its closing lines.
void CatchInterrupts();
// Whether Ctrl-C or Ctrl-Break came since CatchInterrupts().
bool Interrupted();

// Makes a console that standard output writes to show the system's ANSI code page, the
// one names come in, in place of its own (OEM) one.
void ShowSystemTextOnConsole();

// Whether every byte is below 0x80.
bool IsAscii(std::string_view text);
// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view text);
// UTF-8 text in the system's ANSI code page; none when a character has no place there.
std::optional<std::string> Utf8ToSystem(std::string_view text);

// 8-bit text of code page `from` as the same characters in code page `to`; none when a
// character has no place in `to` (or `from` is no code page the system knows).
std::optional<std::string> ConvertCodePage(std::string_view text, uint32_t from, uint32_t to);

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
