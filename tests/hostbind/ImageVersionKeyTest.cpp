// The module key as Windows gives it: the image version word of the loaded module, what
// version 0.0 (key 0, which marks a free slot) does to the cache, and a module loaded
// where another stood, told apart by its key. Natively the key has no image version to
// come from (and a module's handle is the loader's record, which a checking allocator
// never hands out again), so these run on Windows only.
#include "hostbind/HostImport.h"
#include "hostbind/HostSettings.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hostbind_test;

TEST(HostModuleKey, IsTheImageVersionWordOfTheLoadedModule) {
  for (const char* name : {"kdrt.dll", "host_a.dll", "host_c.dll", "host_zero.dll", "host_9.dll"}) {
    SCOPED_TRACE(name);
    TestHostModule module(name);
    ASSERT_TRUE(module.loaded());
    EXPECT_EQ(hostbind::HostModuleKey(module.module()), module.linkedVersion());
  }
  // Major version in the low half, minor in the high half.
  TestHostModule nine("host_9.dll");
  EXPECT_EQ(hostbind::HostModuleKey(nine.module()), 29u | 9u << 16);
}

TEST(HostFunctionCache, VersionZeroModuleTakesAFreeSlotWithoutTheClaim) {
  TestHostModule zero("host_zero.dll");
  TestHostModule a("host_a.dll");
  ASSERT_TRUE(zero.loaded() && a.loaded());
  hostbind::HostImport who("HostModuleId");

  SetKDRTModule(zero.handle());
  EXPECT_EQ(WhoAnswers(who), zero.id());
  EXPECT_EQ(SlotModule(who, 0), zero.module());
  EXPECT_EQ(who.slots[0].key.load(), 0u);
  // Its key looks free to other modules, so the two may take each other's slots; every
  // call still reaches the caller's own module.
  for (const TestHostModule* module : {&a, &zero, &a, &zero, &zero, &a}) {
    SetKDRTModule(module->handle());
    EXPECT_EQ(WhoAnswers(who), module->id());
  }
}

// A module unloaded, and another loaded at the same address with another key (and its
// functions elsewhere in the image): the slot that held the first must not answer for
// the second.
TEST(HostFunctionCache, ModuleLoadedWhereAnUnloadedOneStoodIsResolvedAnew) {
  TestHostModule a("host_a.dll");
  ASSERT_TRUE(a.loaded());
  const platform::Module place = a.handle();
  const int32_t aId = a.id();
  hostbind::HostImport who("HostModuleId");
  SetKDRTModule(place);
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(aId));
  EXPECT_EQ(WhoAnswers(who), aId);

  a.Unload();
  TestHostModule d("host_d.dll");
  ASSERT_TRUE(d.loaded());
  ASSERT_EQ(d.handle(), place) << "host_d was not loaded where host_a stood";
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(d.id()));
  EXPECT_EQ(WhoAnswers(who), d.id());
  EXPECT_EQ(SlotModule(who, 0), d.module());
}

}  // namespace
