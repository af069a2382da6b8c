// The Windows calls behind SystemText.h.
#include "tools/inspector/SystemText.h"

#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace inspector {

// Wraps the Windows calls for files, modules, version resources, the console and code pages, and
// turns failures into empty results, fallback texts or error codes instead of exceptions. File
// reads share one way of opening, and a small guard closes the handle on every return path.
// LoadedModule owns one hold on a module and passes it on by moving. Calls that return text of
// unknown length are mostly made twice, first for the size and then for the content. The one piece
// of shared state is the interrupt flag, which the console handler sets once CatchInterrupts has
// installed it.
std::string SystemMessage(uint32_t code, const std::string& file) {
  char text[512] = {};
  // Inserts are ignored because no arguments are passed; "%1" therefore stays in the text and is
  // filled in below. On failure the length is 0 and the result is just "error N".
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  // System messages usually end in a full stop and a line break, which would spoil a sentence that
  // embeds them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (const size_t insert = message.find("%1"); insert != std::string::npos) {
    message.replace(insert, 2, file);
  }
  return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

std::string FullPath(const std::string& path) {
  // The first call counts the terminating zero and the second does not: for "C:\work\lab.json"
  // they give 17 and 16. A second result that is not smaller means the path grew in between, so
  // the original is returned.
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

namespace {

// Shared with the program that writes the file (a trace is appended to meanwhile).
HANDLE OpenToRead(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Made only after the handle was checked, so it never closes INVALID_HANDLE_VALUE. It must not be
// copied, or the handle would be closed twice.
struct FileCloser {
  HANDLE file;
  ~FileCloser() { CloseHandle(file); }
};

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, const std::string& what,
                                         std::string* error) {
  // Reads the thread's last error, so it must run directly after the call that failed. In the read
  // loop the message is built before the guard closes the file, so closing cannot change the code.
  const auto cannot = [&] {
    *error = "cannot read the " + what + " " + path + " (" + SystemMessage(GetLastError(), path) +
             ")";
    return std::nullopt;
  };
  // Tested first, because opening a folder this way fails with an access error that would hide the
  // real reason.
  if (IsFolder(path)) {
    *error = "cannot read the " + what + " " + path + ": it is a folder";
    return std::nullopt;
  }
  const HANDLE file = OpenToRead(path);
  if (file == INVALID_HANDLE_VALUE) return cannot();
  const FileCloser closer{file};
  std::string bytes;
  std::vector<char> buffer(65536);
  DWORD got = 0;
  for (;;) {
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return cannot();
    }
    // A successful read of 0 bytes is the end of the file.
    if (got == 0) break;
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

std::optional<uint64_t> FileSize(const std::string& path) {
  const HANDLE file = OpenToRead(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const FileCloser closer{file};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::optional<std::string> ReadFileFrom(const std::string& path, uint64_t offset, size_t limit) {
  const HANDLE file = OpenToRead(path);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const FileCloser closer{file};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  // Seeking beyond the end is no error; the first read then gets 0 bytes and the result is an
  // empty string, not none.
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return std::nullopt;
  std::string bytes;
  std::vector<char> buffer(65536);
  while (bytes.size() < limit) {
    DWORD got = 0;
    // Keeps the last read from passing the limit: with 100000, the reads ask for at most 65536 and
    // then 34464 bytes.
    const DWORD want = static_cast<DWORD>(std::min(buffer.size(), limit - bytes.size()));
    if (!ReadFile(file, buffer.data(), want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The failure value has all bits set, the folder bit among them, so without the first test a
  // missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  // This size includes the terminating zero, while the later length does not: "lab" gives 4 and
  // then 3. The resize drops the extra character.
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string value(size, '\0');
  const DWORD length = GetEnvironmentVariableA(name, value.data(), size);
  if (length >= size) return std::nullopt;  // it grew in between: taken as not set
  value.resize(length);
  return value;
}

uint32_t TryOpenForAppending(const std::string& path) {
  // Append access alone leaves existing content untouched. A file created here stays behind,
  // empty.
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  const FileCloser closer{file};
  // A literal 0, since OPEN_ALWAYS sets the last error to "already exists" even when it succeeds.
  return 0;
}

namespace {

// A text of the version resource's string tables: of the first translation the resource
// lists that has it, else of US English, Unicode, where most resources keep theirs.
std::optional<std::string> StringEntry(std::vector<unsigned char>& data, const char* key) {
  // Mirrors the resource's own layout of two 16-bit words per translation, so the byte length
  // divided by 4 is the number of entries.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  std::vector<std::string> blocks;
  if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &length)) {
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
      char block[16];
      // The string tables are named by eight hex digits: language 0x0409 with code page 0x04b0
      // gives "040904b0".
      std::snprintf(block, sizeof block, "%04x%04x", translations[i].language,
                    translations[i].codePage);
      blocks.push_back(block);
    }
  }
  // Added last, so the translations the resource lists are tried first.
  blocks.push_back("040904b0");
  for (const std::string& block : blocks) {
    char* text = nullptr;
    UINT size = 0;
    const std::string query = "\\StringFileInfo\\" + block + "\\" + key;
    if (VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &size) &&
        text != nullptr && size > 0) {
      // The pointer leads into `data`, so the text is copied out. It ends at the first zero or at
      // the reported size, whichever comes first.
      return std::string(text, strnlen(text, size));
    }
  }
  return std::nullopt;
}

}  // namespace

VersionResource ReadVersionResource(const std::string& path) {
  VersionResource resource;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  // A file without a version resource ends here, with all three fields none.
  if (size == 0) return resource;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return resource;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) &&
      info != nullptr && length >= sizeof *info && info->dwSignature == 0xFEEF04BD) {
    resource.fileVersion = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                           std::to_string(LOWORD(info->dwFileVersionLS));
  }
  resource.versionText = StringEntry(data, "FileVersion");
  resource.description = StringEntry(data, "FileDescription");
  return resource;
}

namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A length that fills the buffer means the path was cut off; an empty result is returned rather
  // than a wrong path.
  if (length == 0 || length >= sizeof path) return {};
  return std::string(path, length);
}

}  // namespace

LoadedModule LoadedModule::Load(const std::string& file, uint32_t* error) {
  const HMODULE module = LoadLibraryA(file.c_str());
  *error = module == nullptr ? GetLastError() : 0;
  return LoadedModule(module);
}

LoadedModule LoadedModule::LoadAsThePlugin(const std::string& file, uint32_t* error) {
  // Only the search differs from Load; the handle is released through FreeLibrary in the same way.
  const platform::Module module = platform::LoadLibraryBySearch(file.c_str());
  *error = module == nullptr ? platform::LastLoadError() : 0;
  return LoadedModule(module);
}

// Empties the source, so that just one of the two objects frees the module.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  // Without this test, assigning an object to itself would free the module it goes on holding.
  if (this != &other) {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void LoadedModule::FreeAndWaitUntilUnloaded(uint32_t milliseconds) {
  if (handle_ == nullptr) return;
  // Must be read while the module is still held, since the wait below looks it up by path.
  const std::string path = Path();
  FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
  const ULONGLONG giveUp = GetTickCount64() + milliseconds;
  HMODULE still = nullptr;
  // The flag keeps this lookup from adding a hold of its own, which would keep the module loaded.
  // The lookup comes before the clock, so even a wait of 0 milliseconds looks once.
  while (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still) &&
         GetTickCount64() < giveUp) {
    Sleep(1);
  }
}

void* LoadedModule::Export(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string LoadedModule::Path() const {
  // A null handle would make Windows return the path of the running program, so it is caught here.
  return handle_ == nullptr ? std::string() : ModulePath(static_cast<HMODULE>(handle_));
}

std::string ProgramPath() { return ModulePath(nullptr); }

std::string ProgramFolder() {
  std::string folder = ModulePath(nullptr);
  const size_t slash = folder.find_last_of("\\/");
  // Keeps the last slash: "C:\tools\inspector.exe" becomes "C:\tools\". Without a slash everything
  // is erased.
  folder.erase(slash == std::string::npos ? 0 : slash + 1);
  return folder;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::string MachineName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Goes in as the buffer's size and comes back as the name's length without the terminating zero.
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "an unnamed computer";
  return std::string(name, size);
}

std::string TimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  return text;
}

std::string LocalDateTime() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  // Windows defines the bias as UTC minus local time, hence the sign change below. A zone bias of
  // -60 with a daylight bias of -60 makes -120, printed as +02:00.
  LONG bias = zone.Bias;
  if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const LONG offset = -bias;  // minutes east of UTC
  char text[40];
  // The sign is printed separately and the parts are taken from the absolute value, so an offset
  // of -210 gives "-03:30" without a second minus.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %c%02ld:%02ld", now.wYear,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, offset < 0 ? '-' : '+',
                (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
  return text;
}

namespace {

// Shared value: whether Ctrl-C or Ctrl-Break came
//   Read by: the main thread, between two requests and in its pauses (Interrupted)
//   Changed by: the console's handler thread (NoteInterrupt), false to true only
//   Safe because: one atomic flag that is never set back; a read that misses a set
//     that comes right after it only ends the command one pause later
std::atomic<bool> interrupted{false};

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    // FALSE passes the event on to the next handler; TRUE below keeps Ctrl-C from reaching the
    // default one, which ends the process.
    return FALSE;
  }
  interrupted = true;
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(&NoteInterrupt, TRUE); }

bool Interrupted() { return interrupted.load(); }

void ShowSystemTextOnConsole() {
  DWORD mode = 0;
  // The mode can be read only from a console, so output redirected to a file or pipe changes
  // nothing.
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) SetConsoleOutputCP(GetACP());
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative, and without the cast the comparison
    // would never be true.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  if (text.size() > 0x7FFFFFFF) return false;
  // Empty text is accepted separately because the conversion call reports a length of 0 as a
  // failure.
  return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::optional<std::string> ConvertCodePage(std::string_view text, uint32_t from, uint32_t to) {
  // Equal code pages return the text as it stands, without checking that it is well formed.
  if (IsAscii(text) || from == to) return std::string(text);
  if (text.size() > 0x7FFFFFFF) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // Invalid bytes make this sizing call fail, so the second call can do without the flag.
  const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring utf16(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, text.data(), size, utf16.data(), wide);
  // Set when a character had to be replaced by the default one. Ruling out best fits makes a
  // lookalike count as lost too, instead of quietly changing a name.
  BOOL lost = FALSE;
  const int bytes =
      WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, utf16.data(), wide, nullptr, 0, nullptr, &lost);
  if (bytes <= 0 || lost) return std::nullopt;
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, utf16.data(), wide, converted.data(), bytes,
                      nullptr, &lost);
  if (lost) return std::nullopt;
  return converted;
}

std::optional<std::string> Utf8ToSystem(std::string_view text) {
  return ConvertCodePage(text, CP_UTF8, GetACP());
}

std::string Utf8(std::string_view text) {
  if (IsAscii(text) || text.size() > 0x10000) return std::string(text);
  const int size = static_cast<int>(text.size());
  // Without the strict flag, a byte that has no meaning in the code page is replaced rather than
  // failing the conversion, so a report can still show the name. In code page 1252 the byte E9
  // becomes C3 A9.
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring utf16(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, utf16.data(), wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside a to z compare exactly, accented letters included: "dev1" equals "DEV1".
  // SourceIndex in Rows.cpp folds the same way and must change together with this.
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace inspector

// For the lab source (LabSource.cpp).
namespace inspector {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The same code page that Utf8ToSystem converts into.
uint32_t SystemCodePage() { return GetACP(); }

}  // namespace inspector
