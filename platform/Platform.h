// The system's one doorway to the operating system.
//
// Everything that loads libraries, looks at modules, reads thread-local values, starts
// threads, sleeps, reads the clock or ends the process goes through these functions, and
// so do the few things that the opt-in trace (diagnostics/) needs: an environment
// variable, an appended file, the debugger's output, thread and process ids, a
// monotonic clock, the local time, and a module's file path and version text.
// No operating-system type appears here, so that one implementation per platform
// (win32/ for the shipped DLL) can stand behind it and the rest of the code stays
// portable. Every function is safe to call from any thread.
#pragma once

#include "platform/UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

// An opaque handle of a loaded module (a library or the main program); null is "none".
struct ModuleTag;
using Module = ModuleTag*;

// An address exported by a module; null is "not exported". Callers cast it to the
// function type they know the export to have.
using Symbol = void (*)();

// Loads a library by name with the system's ordinary search (or by the path it is given);
// null when it cannot. Each successful call adds one reference to the library. The
// system's search includes the current folder: the back-end libraries are loaded with
// LoadLibraryBySearch instead.
Module LoadLibraryByName(const char* name);

// The folders that LoadLibraryBySearch looks in, in its order, each once and without a
// trailing separator: the main program's folder, the system folder, the 16-bit system
// folder, the Windows folder, then each absolute folder of PATH as it stands now
// (natively: the program's folder, then the absolute folders of PATH). Never the
// current folder, nor a folder of PATH that is relative to it: that is wherever the
// host last opened a document, and a library planted there must not run in the host.
std::vector<std::string> LibrarySearchFolders();

// Loads a library the host did not bring, by its file name: the module of that name
// already loaded in the process, as it is (one more reference), else the first file of
// that name in LibrarySearchFolders(), loaded by its full path (its own dependencies are
// then looked for beside it first). Null when none is found, or the file found cannot
// be loaded. Changes nothing of the process's own search. Each successful call adds
// one reference to the library. When the file found cannot be loaded, `failed` (when
// given) receives its full path, for a report of the failure.
Module LoadLibraryBySearch(const char* fileName, std::string* failed = nullptr);

// Why the calling thread's last LoadLibraryByName or LoadLibraryBySearch gave null: the
// system's error code (GetLastError, 126 when no file was found; natively the errno that
// the failed dlopen left, or ENOEXEC when it left none, ENOENT when no file was found).
// Only meaningful right after the failure.
uint32_t LastLoadError();

// The address of an export of a loaded module, or null.
Symbol FindExport(Module module, const char* name);

// Gives back one reference taken by LoadLibraryByName.
void ReleaseLibrary(Module module);

// The owner of one reference taken by LoadLibraryByName: given back when the owner
// goes, unless Detach() has kept the library loaded for good.
struct LibraryReferenceTraits {
  using Handle = Module;
  static constexpr Module Invalid() { return nullptr; }
  static void Close(Module module) { ReleaseLibrary(module); }
};
using LibraryReference = UniqueHandle<LibraryReferenceTraits>;

// The process's main program.
Module MainModule();

// A module that is already loaded under this name, or null; never loads anything.
Module LoadedModule(const char* name);

// Whether the module is still loaded. Null stands for the main program and so is
// always loaded.
bool IsModuleLoaded(Module module);

// The full path of the file that a loaded module came from, NUL-terminated in `buffer`
// and cut to fit; false (and `buffer` empty) when it cannot be had.
bool ModuleFilePath(Module module, char* buffer, size_t size);

// The 32-bit word at byte 44 of the loaded module's optional header: the major image
// version in its low 16 bits, the minor one in its high 16 bits.
#if defined(_WIN32)
// Inline, as every host call reads it: a loaded image starts with its DOS header, whose
// word at byte 60 is the offset of the NT headers; the optional header starts 24 bytes
// after that offset.
inline uint32_t ModuleImageVersionWord(Module module) {
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  uint32_t ntHeaders = 0;
  std::memcpy(&ntHeaders, image + 60, sizeof ntHeaders);
  uint32_t word = 0;
  std::memcpy(&word, image + ntHeaders + 24 + 44, sizeof word);
  return word;
}
#else
uint32_t ModuleImageVersionWord(Module module);
#endif

// The module that holds this code (in the shipped DLL, the plug-in itself); null when it
// cannot be told.
Module OwnModule();

// The text of entry `key` ("FileVersion", "FileDescription") of a loaded module's
// version resource ("1.0.0 (build 0123456789ab)"), NUL-terminated in `buffer` and cut to
// fit, a character outside ASCII given as '?'; false (and `buffer` empty) when the module
// has no such entry. Native builds carry no version resources and always answer false.
bool ModuleVersionString(Module module, const char* key, char* buffer, size_t size);

// The calling thread's value in the thread-local slot `index`, or null.
void* ThreadLocalValue(uint32_t index);

// Starts `entry(context)` on a new detached thread with the default stack size. The
// module holding this code stays loaded until the thread has finished: the reference is
// taken before the thread exists and given back as the thread's last act. Returns false
// (and holds nothing) when no thread could be made.
using ThreadEntry = int32_t (*)(void* context);
bool StartDetachedThread(ThreadEntry entry, void* context);

void SleepMilliseconds(uint32_t milliseconds);

// A pause that ends as soon as what it waits for has happened: returns once
// `ended(context)` answers true, or after `milliseconds`, whichever comes first.
// `ended` is asked at the start and after every WakePauses(), under a lock, so it must
// be a quick read (a state word). A thread that makes some pause's `ended` true calls
// WakePauses() after that change; a change made before the call is never missed.
using PauseEnded = bool (*)(const void* context);
void PauseUntil(uint32_t milliseconds, PauseEnded ended, const void* context);
void WakePauses();

// Calendar time in whole seconds since 1970-01-01 00:00 UTC.
int64_t CalendarSeconds();

// The local date and time now, to the millisecond, with the local offset from UTC.
struct LocalTime {
  int32_t year, month, day, hour, minute, second, millisecond;
  int32_t utcOffsetMinutes;  // local time minus UTC
};
LocalTime LocalTimeNow();

// A monotonic clock: microseconds since the system was loaded.
int64_t MicrosecondsSinceLoad();

uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

// The value of the environment variable `name`, NUL-terminated in `buffer`; false (and
// `buffer` empty) when it is not set, is empty or does not fit.
bool EnvironmentValue(const char* name, char* buffer, size_t size);

// Appends the `length` bytes to the file at `path` in one write, creating the file when
// it is missing. The file is opened for this write alone, for appending and shared with
// every other reader and writer, so that several threads and processes may append
// whole lines to one file at once. False when it cannot be opened or written.
bool AppendToFile(const char* path, const char* bytes, size_t length);

// Hands NUL-terminated `text` to the debugger's output (natively: standard error).
void WriteDebugOutput(const char* text);

// Shows `text` in a task-modal error box titled "Fatal Error" and ends the process
// with exit code 1.
[[noreturn]] void FatalError(const char* text);

}  // namespace platform
