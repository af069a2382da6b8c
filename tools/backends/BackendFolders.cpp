// Choosing a folder of stand-ins: on Windows through SetDllDirectoryA; natively by making
// it the current folder, which the programs' run path "." makes the dynamic loader's
// last place to look for a bare name (tests/CMakeLists.txt).
#include "tools/backends/BackendFolders.h"

#include "backend/BackendSignatures.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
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

bool MakeSearched(const std::string& folder) { return SetDllDirectoryA(folder.c_str()) != 0; }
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

bool MakeSearched(const std::string& folder) { return chdir(folder.c_str()) == 0; }
#endif

// With its trailing separator; empty when unknown.
std::string ProgramFolder() {
  std::string folder = ProgramPath();
  const size_t slash = folder.find_last_of("\\/");
  folder.erase(slash == std::string::npos ? 0 : slash + 1);
  return folder;
}

}  // namespace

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
