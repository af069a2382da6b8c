#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

}  // namespace
