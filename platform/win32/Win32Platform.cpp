// Win32 implementation of the platform doorway (everything but the clock, which lives
// in Win32Clock.cpp so that tests can put a clock of their own in its place).
#include "platform/Platform.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

HMODULE Native(Module module) { return reinterpret_cast<HMODULE>(module); }
Module Portable(HMODULE module) { return reinterpret_cast<Module>(module); }

struct ThreadStart {
  ThreadEntry entry;
  void* context;
  HMODULE self;  // the reference that keeps this code mapped while the thread runs
};

// The performance counter at load, for MicrosecondsSinceLoad.
struct LoadStamp {
  LONGLONG counter;
  LONGLONG frequency;
};
LoadStamp StampNow() {
  LARGE_INTEGER counter{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return {counter.QuadPart, frequency.QuadPart > 0 ? frequency.QuadPart : 1};
}
const LoadStamp gLoaded = StampNow();

// Appends of this process, one at a time: Windows makes each write of an append-only
// handle one piece at the end of the file, but Wine finds the end and writes there in
// two steps, so that two threads appending at once can lose a line. A slim lock needs no
// code to be made and nothing to be undone at unload.
constinit SRWLOCK gAppending = SRWLOCK_INIT;

class AppendTurn {
 public:
  AppendTurn() { AcquireSRWLockExclusive(&gAppending); }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;
  ~AppendTurn() { ReleaseSRWLockExclusive(&gAppending); }
};

// Owns a file handle for the length of one write.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

unsigned __stdcall ThreadMain(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  const int32_t code = start->entry(start->context);
  const HMODULE self = start->self;
  start.reset();
  // Gives the reference back and ends the thread in one step, so that no instruction of
  // this module runs after the module may have been unmapped.
  FreeLibraryAndExitThread(self, static_cast<DWORD>(code));
}

// An ASCII letter in lower case: folder names are told apart as the file system does for
// the names that matter here, without the locale.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameFolder(const std::string& left, const std::string& right) {
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (Folded(left[i]) != Folded(right[i])) return false;
  }
  return true;
}

// "X:\..." or "\\server\share...": a folder that names itself, whatever folder is current.
bool IsAbsolute(const std::string& folder) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (folder.size() >= 3 && Folded(folder[0]) >= 'a' && Folded(folder[0]) <= 'z' &&
      folder[1] == ':' && separator(folder[2])) {
    return true;
  }
  return folder.size() >= 3 && separator(folder[0]) && separator(folder[1]);
}

// Adds `folder` without its trailing separators (a drive's root keeps its own), unless it
// is empty, relative or already listed.
void AddFolder(std::vector<std::string>& folders, std::string folder) {
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (!IsAbsolute(folder)) return;
  for (const std::string& known : folders) {
    if (SameFolder(known, folder)) return;
  }
  folders.push_back(std::move(folder));
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

Module LoadLibraryByName(const char* name) { return Portable(LoadLibraryA(name)); }

std::vector<std::string> LibrarySearchFolders() {
  std::vector<std::string> folders;
  char text[MAX_PATH + 1];
  if (const DWORD n = GetModuleFileNameA(nullptr, text, MAX_PATH); n > 0 && n < MAX_PATH) {
    std::string program(text, n);
    const size_t slash = program.find_last_of("\\/");
    program.erase(slash == std::string::npos ? 0 : slash + 1);
    AddFolder(folders, std::move(program));
  }
  if (const UINT n = GetSystemDirectoryA(text, MAX_PATH); n > 0 && n < MAX_PATH) {
    AddFolder(folders, std::string(text, n));
  }
  if (const UINT n = GetWindowsDirectoryA(text, MAX_PATH); n > 0 && n < MAX_PATH) {
    const std::string windows(text, n);
    AddFolder(folders, windows + (windows.back() == '\\' ? "System" : "\\System"));
    AddFolder(folders, windows);
  }
  // PATH is read as it stands now: a program may change it before it loads the plug-in.
  const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
  std::string path(size, '\0');
  const DWORD length = size == 0 ? 0 : GetEnvironmentVariableA("PATH", path.data(), size);
  path.resize(length < size ? length : 0);
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find(';', at), path.size());
    AddFolder(folders, path.substr(at, end - at));
    at = end + 1;
  }
  return folders;
}

Module LoadLibraryBySearch(const char* fileName, std::string* failed) {
  HMODULE loaded = nullptr;
  // By its file name, from whichever folder it came: one more reference, as a load gives.
  if (GetModuleHandleExA(0, fileName, &loaded)) return Portable(loaded);
  for (const std::string& folder : LibrarySearchFolders()) {
    const std::string file =
        folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + fileName;
    if (!IsFile(file)) continue;
    // The first file found is the library, whether or not it loads.
    const HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr && failed != nullptr) {
      // The load's error is what the caller reads next.
      const DWORD error = GetLastError();
      *failed = file;
      SetLastError(error);
    }
    return Portable(module);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

uint32_t LastLoadError() { return GetLastError(); }

Symbol FindExport(Module module, const char* name) {
  return reinterpret_cast<Symbol>(GetProcAddress(Native(module), name));
}

void ReleaseLibrary(Module module) { FreeLibrary(Native(module)); }

Module MainModule() { return Portable(GetModuleHandleA(nullptr)); }

Module LoadedModule(const char* name) { return Portable(GetModuleHandleA(name)); }

bool IsModuleLoaded(Module module) {
  // The file name itself is never used; a buffer per call keeps threads apart.
  char unused[MAX_PATH + 1];
  return GetModuleFileNameA(Native(module), unused, sizeof unused) != 0;
}

bool ModuleFilePath(Module module, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const DWORD length = GetModuleFileNameA(Native(module), buffer, capacity);
  if (length == 0) {
    buffer[0] = '\0';
    return false;
  }
  // A cut path may come back without its NUL.
  buffer[length < capacity ? length : capacity - 1] = '\0';
  return true;
}

Module OwnModule() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&OwnModule), &self)) {
    return nullptr;
  }
  return Portable(self);
}

bool ModuleVersionString(Module module, const char* key, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  // The resource is read in place, by hand: the version library would be one more
  // import of the DLL, and its query needs a writable copy of the resource.
  const HRSRC found = FindResourceA(Native(module), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  if (found == nullptr) return false;
  const HGLOBAL loaded = LoadResource(Native(module), found);
  const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD length = SizeofResource(Native(module), found);
  if (data == nullptr || length == 0) return false;
  // The string entry: its key in UTF-16 with its NUL, padded to four bytes from the
  // start of the resource, then the value up to its NUL.
  const size_t keyUnits = std::strlen(key) + 1;
  const size_t kKeyBytes = keyUnits * 2;
  for (size_t at = 0; at + kKeyBytes <= length; at += 2) {
    bool match = true;
    for (size_t i = 0; i < keyUnits && match; ++i) {
      match = data[at + 2 * i] == static_cast<unsigned char>(key[i]) && data[at + 2 * i + 1] == 0;
    }
    if (!match) continue;
    size_t value = (at + kKeyBytes + 3) & ~static_cast<size_t>(3);
    size_t written = 0;
    for (; value + 1 < length && written + 1 < size; value += 2) {
      const unsigned unit = data[value] | (data[value + 1] << 8);
      if (unit == 0) break;
      buffer[written++] = unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    buffer[written] = '\0';
    return written > 0;
  }
  return false;
}

void* ThreadLocalValue(uint32_t index) { return TlsGetValue(index); }

bool StartDetachedThread(ThreadEntry entry, void* context) {
  // Made before the reference is taken: a failing allocation then holds nothing.
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, context, nullptr});
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&StartDetachedThread), &self)) {
    return false;
  }
  start->self = self;
  const uintptr_t thread =
      _beginthreadex(nullptr, 0, ThreadMain, start.get(), 0, nullptr);
  if (thread == 0) {
    FreeLibrary(self);
    return false;
  }
  start.release();  // the thread owns it now
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

// The pauses' one condition: constant-initialised and needing no clean-up, so that a
// detached worker may still wake it while the program ends. Its lock is held only
// while a pause asks its `ended`.
namespace {
constinit SRWLOCK gPauseLock = SRWLOCK_INIT;
constinit CONDITION_VARIABLE gPauseWoken = CONDITION_VARIABLE_INIT;
}  // namespace

void PauseUntil(uint32_t milliseconds, PauseEnded ended, const void* context) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  AcquireSRWLockExclusive(&gPauseLock);
  while (!ended(context)) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    SleepConditionVariableSRW(&gPauseWoken, &gPauseLock, static_cast<DWORD>(deadline - now), 0);
  }
  ReleaseSRWLockExclusive(&gPauseLock);
}

void WakePauses() {
  // Taken and given back: a pause between its `ended` and its wait holds the lock, so
  // this wake cannot fall between the two.
  AcquireSRWLockExclusive(&gPauseLock);
  ReleaseSRWLockExclusive(&gPauseLock);
  WakeAllConditionVariable(&gPauseWoken);
}

int64_t MicrosecondsSinceLoad() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const LONGLONG ticks = now.QuadPart - gLoaded.counter;
  // In two parts, so that a counter of many ticks a second cannot overflow.
  return static_cast<int64_t>(ticks / gLoaded.frequency * 1000000 +
                              ticks % gLoaded.frequency * 1000000 / gLoaded.frequency);
}

LocalTime LocalTimeNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  FILETIME utcFile{};
  FILETIME localFile{};
  SystemTimeToFileTime(&utc, &utcFile);
  SystemTimeToFileTime(&local, &localFile);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
  };
  // Ticks of 100 ns; the offset is whole minutes.
  const int64_t offset = (ticks(localFile) - ticks(utcFile)) / 600000000;
  return {local.wYear,   local.wMonth,  local.wDay,          local.wHour,
          local.wMinute, local.wSecond, local.wMilliseconds, static_cast<int32_t>(offset)};
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool EnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const DWORD length = GetEnvironmentVariableA(name, buffer, capacity);
  // 0: not set or empty; capacity or more: the size it would need.
  if (length == 0 || length >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool AppendToFile(const char* path, const char* bytes, size_t length) {
  if (length > MAXDWORD) return false;
  const AppendTurn turn;
  // Append access alone: every write goes to the end of the file as one piece, whoever
  // else appends at the same time.
  const FileHandle file(CreateFileA(path, FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes, static_cast<DWORD>(length), &written, nullptr) != 0 &&
         written == length;
}

void WriteDebugOutput(const char* text) { OutputDebugStringA(text); }

void FatalError(const char* text) {
  MessageBoxA(nullptr, text, "Fatal Error", MB_TASKMODAL | MB_ICONERROR);
  ExitProcess(1);
}

}  // namespace platform
