#include "platform/Platform.h"

#include <gtest/gtest.h>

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
