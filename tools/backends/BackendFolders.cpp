// Choosing a folder of stand-ins: it is put first on PATH, the one place of the system's
// library search (platform::LibrarySearchFolders) that a program may choose. The folder
// chosen before is taken off again, so that only the latest choice is found.
#include "tools/backends/BackendFolders.h"

#include "backend/BackendSignatures.h"
#include "platform/Platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace standin_backends {
namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
// A folder holds the stand-ins when it holds the configuration library: every folder
// that the build makes does.
constexpr const char* kConfigurationFile = kConfigurationLibraryFile;

std::string ProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  return std::string(path, length);
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr char kPathSeparator = ';';

std::string PathVariable() {
  const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
  std::string value(size, '\0');
  const DWORD length = size == 0 ? 0 : GetEnvironmentVariableA("PATH", value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

bool SetPathVariable(const std::string& value) {
  return SetEnvironmentVariableA("PATH", value.c_str()) != 0;
}
#else
constexpr char kSeparator = '/';
// The name the POSIX platform turns "stalwen.dll" into.
constexpr char kConfigurationFile[] = "stalwen.so";

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

constexpr char kPathSeparator = ':';

std::string PathVariable() {
  const char* value = std::getenv("PATH");
  return value != nullptr ? value : "";
}

// Called first thing, before the program has threads that read the environment.
bool SetPathVariable(const std::string& value) { return setenv("PATH", value.c_str(), 1) == 0; }
#endif

// PATH as it was before the first choice: each choice goes in front of it.
std::string& PathBeforeChoices() {
  static std::string path = PathVariable();
  return path;
}

bool MakeSearched(const std::string& folder) {
  const std::string& before = PathBeforeChoices();
  return SetPathVariable(before.empty() ? folder : folder + kPathSeparator + before);
}

// With its trailing separator; empty when unknown.
std::string ProgramFolder() {
  std::string folder = ProgramPath();
  const size_t slash = folder.find_last_of("\\/");
  folder.erase(slash == std::string::npos ? 0 : slash + 1);
  return folder;
}

}  // namespace

bool KeepBackendsLoaded(const std::string& folder) {
  // Natively the platform turns each ".dll" into ".so".
  const char* const files[] = {kConfigurationLibraryFile, kVisaLibraryFile, kModularLibraryFile};
  bool loaded = true;
  for (const char* file : files) {
    platform::LibraryReference library(
        platform::LoadLibraryByName((folder + kSeparator + file).c_str()));
    loaded = loaded && library;
    library.Detach();
  }
  return loaded;
}

std::string LackingFolder(std::string_view entryPoint) {
  return "no_" + std::string(entryPoint);
}

bool SelectBackends(std::string_view folder) {
  return !SelectFirstBackends({"backends/" + std::string(folder)}).empty();
}

std::string SelectFirstBackends(std::initializer_list<std::string_view> folders,
                                std::string* tried) {
  const std::string program = ProgramFolder();
  if (program.empty()) return {};
  for (const std::string_view folder : folders) {
    std::string candidate = program;
    for (const char c : folder) candidate += c == '/' ? kSeparator : c;
    if (IsFile(candidate + kSeparator + kConfigurationFile)) {
      return MakeSearched(candidate) ? candidate : std::string();
    }
    if (tried != nullptr) {
      if (!tried->empty()) *tried += ", ";
      *tried += candidate;
    }
  }
  return {};
}

}  // namespace standin_backends
