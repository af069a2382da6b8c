/*
 * Builds per-test scratch paths from the running test's name and the process id, and hides
 * platform differences in environment changes and library file names. FreshFolder takes its folder
 * name from Name, while CopyStandIns looks beside the running executable, so the working directory
 * does not matter.
 */
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <system_error>

namespace scratch {
namespace {

unsigned long ThisProcess() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(std::string(path, length)).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

}  // namespace

std::string Name(std::string_view suffix) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // GoogleTest has no current test outside a test's run, so the name then says "none".
  const std::string running =
      test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none";
  return "ivinames-" + running + "-" + std::to_string(ThisProcess()) + std::string(suffix);
}

// Name receives the suffix with a dash before it, so "a" gives a folder ending in "-<process>-a".
std::filesystem::path FreshFolder(std::string_view suffix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / Name("-" + std::string(suffix));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  return folder;
}

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  ASSERT_NE(SetEnvironmentVariableA(name, value), 0) << name;
#else
  // A failed assertion returns only from this function; the calling test goes on, marked as
  // failed.
  ASSERT_EQ(value != nullptr ? setenv(name, value, 1) : unsetenv(name), 0) << name;
#endif
}

void CopyStandIns(const std::filesystem::path& folder) {
  for (const auto& file :
       std::filesystem::directory_iterator(ProgramFolder() / "backends" / "full")) {
    std::filesystem::copy_file(file.path(), folder / file.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

std::string OnDisk(std::string_view file) {
#if defined(_WIN32)
  return std::string(file);
#else
  // Only the last extension is replaced; a name without a dot is kept whole and gains ".so".
  return std::string(file.substr(0, file.rfind('.'))) + ".so";
#endif
}

}  // namespace scratch
