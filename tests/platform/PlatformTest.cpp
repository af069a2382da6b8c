#include "platform/Platform.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <vector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

TEST(Platform, DetachedThreadRunsAndEnds) {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool ran = false;
  } gate;
  auto entry = [](void* context) -> int32_t {
    auto* g = static_cast<Gate*>(context);
    std::lock_guard<std::mutex> hold(g->lock);
    g->ran = true;
    g->changed.notify_all();
    return 1;
  };
  ASSERT_TRUE(platform::StartDetachedThread(entry, &gate));
  std::unique_lock<std::mutex> hold(gate.lock);
  ASSERT_TRUE(gate.changed.wait_for(hold, std::chrono::seconds(10), [&] { return gate.ran; }));
}

TEST(Platform, ModulesAreFoundWithoutLoading) {
  EXPECT_NE(platform::MainModule(), nullptr);
  EXPECT_TRUE(platform::IsModuleLoaded(platform::MainModule()));
  EXPECT_TRUE(platform::IsModuleLoaded(nullptr));
  EXPECT_EQ(platform::LoadedModule("no_such_module.dll"), nullptr);
#if defined(_WIN32)
  EXPECT_NE(platform::FindExport(platform::LoadedModule("kernel32.dll"), "GetTickCount"), nullptr);
#else
  const platform::Module libc = platform::LoadedModule("libc.so.6");
  EXPECT_NE(platform::FindExport(libc, "strlen"), nullptr);
  // Only the module's own exports: libc's dependency, the loader, is not searched.
  EXPECT_EQ(platform::FindExport(libc, "__tls_get_addr"), nullptr);
#endif
}

// The folders of the library search: the program's first, then (on Windows) the system's,
// then PATH's absolute folders in order, each once; the current folder never, nor a
// relative folder of PATH, which names it too.
TEST(Platform, LibrarySearchFoldersNeverHoldTheCurrentFolder) {
  const std::filesystem::path current = scratch::FreshFolder("current");
  std::filesystem::current_path(current);
  const std::filesystem::path first = scratch::FreshFolder("first");
  const std::filesystem::path second = scratch::FreshFolder("second");
  const char separator = scratch::kPathListSeparator;
  const std::string path = first.string() + separator + "." + separator + separator +
                           "relative" + separator + second.string() + separator +
                           (first / "").string();
  scratch::SetEnvironment("PATH", path.c_str());

  const std::vector<std::string> folders = platform::LibrarySearchFolders();
  ASSERT_GE(folders.size(), 3u);
  char program[1024];
  ASSERT_TRUE(platform::ModuleFilePath(platform::MainModule(), program, sizeof program));
  EXPECT_EQ(std::filesystem::path(program).parent_path(), std::filesystem::path(folders.front()));
  const std::vector<std::string> fromPath(folders.end() - 2, folders.end());
  EXPECT_EQ(fromPath, (std::vector<std::string>{first.string(), second.string()}));
#if defined(_WIN32)
  ASSERT_EQ(folders.size(), 6u);
  char windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  EXPECT_EQ(folders[3], std::string(windows, length));
  EXPECT_EQ(folders[2], std::string(windows, length) + "\\System");
#else
  EXPECT_EQ(folders.size(), 3u);
#endif
  for (const std::string& folder : folders) {
    std::error_code error;
    EXPECT_FALSE(std::filesystem::equivalent(folder, current, error)) << folder;
  }
}

// What the trace's start and bind lines say of a module: this code's own module, the
// texts of a version resource, and the local time.
TEST(Platform, ModulesTellTheirFileAndVersionTexts) {
  // The platform layer is linked into this program, so its own module is the program.
  char own[1024];
  char program[1024];
  ASSERT_TRUE(platform::ModuleFilePath(platform::OwnModule(), own, sizeof own));
  ASSERT_TRUE(platform::ModuleFilePath(platform::MainModule(), program, sizeof program));
  EXPECT_STREQ(own, program);

  char text[128] = "x";
  const platform::LibraryReference reference(
      platform::LoadLibraryByName(IVINAMES_VERSIONED_LIBRARY));
  ASSERT_TRUE(reference);
  const platform::Module library = reference.Get();
#if defined(_WIN32)
  ASSERT_TRUE(platform::ModuleVersionString(library, "FileVersion", text, sizeof text));
  EXPECT_EQ(std::string(text).rfind(IVINAMES_PROJECT_VERSION " (build ", 0), 0u) << text;
  EXPECT_EQ(std::string(text).back(), ')') << text;
  ASSERT_TRUE(platform::ModuleVersionString(library, "FileDescription", text, sizeof text));
  EXPECT_STREQ(text, "ivinames sample-lab stand-in, not the real stalwen.dll");
  // Cut to fit, and terminated.
  char small[6];
  ASSERT_TRUE(platform::ModuleVersionString(library, "FileDescription", small, sizeof small));
  EXPECT_STREQ(small, "ivina");
  // This program has no version resource; a key that no resource holds reads as none.
  EXPECT_FALSE(platform::ModuleVersionString(platform::MainModule(), "FileVersion", text,
                                             sizeof text));
  EXPECT_STREQ(text, "");
#endif
  EXPECT_FALSE(platform::ModuleVersionString(library, "NoSuchKey", text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST(Platform, LocalTimeIsACalendarTime) {
  const platform::LocalTime now = platform::LocalTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);
  EXPECT_LE(now.millisecond, 999);
  // Offsets run from UTC-12 to UTC+14.
  EXPECT_GE(now.utcOffsetMinutes, -12 * 60);
  EXPECT_LE(now.utcOffsetMinutes, 14 * 60);
}

}  // namespace
