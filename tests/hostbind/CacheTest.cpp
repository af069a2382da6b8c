// The slot cache: module keys, routing by thread, shared and reclaimed slots.
#include "hostbind/HostImport.h"
#include "hostbind/HostSettings.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostbind_test;

platform::Module SlotModule(const hostbind::HostImport& import, int slot) {
  return import.slots[slot].module.load();
}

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

TEST(HostFunctionCache, CallsReachTheModuleOfTheCallingThread) {
  TestHostModule a("host_a.dll");
  TestHostModule c("host_c.dll");
  TestHostModule kdrt("kdrt.dll");
  ASSERT_TRUE(a.loaded() && c.loaded() && kdrt.loaded());
  const DWORD tls = TlsAlloc();
  ASSERT_NE(tls, TLS_OUT_OF_INDEXES);
  MakeSettings(tls, true, nullptr, kdrt.handle());

  // Each thread names its module in the TLS slot; the main thread leaves its value null
  // and so runs under the host-module setting.
  auto marksUnder = [&](HMODULE module) {
    std::array<int32_t, kHostFunctionCount> marks{};
    std::thread([&] {
      TlsSetValue(tls, module);
      marks = CallEveryHostFunction();
    }).join();
    return marks;
  };
  EXPECT_EQ(marksUnder(a.handle()), MarksOf(a.id()));
  EXPECT_EQ(marksUnder(c.handle()), MarksOf(c.id()));
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(kdrt.id()));
  EXPECT_EQ(marksUnder(a.handle()), MarksOf(a.id()));
}

TEST(HostFunctionCache, ModulesWithOneImageVersionShareOneSlot) {
  TestHostModule a("host_a.dll");
  TestHostModule b("host_b.dll");  // the same version as host_a
  TestHostModule c("host_c.dll");  // the same major version, another minor one
  ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded());
  hostbind::HostImport who("HostModuleId");

  for (const TestHostModule* module : {&a, &b, &a, &b}) {
    SetKDRTModule(module->handle());
    EXPECT_EQ(WhoAnswers(who), module->id());
    EXPECT_EQ(SlotModule(who, 0), module->module());
    EXPECT_EQ(SlotModule(who, 1), nullptr);
  }
  SetKDRTModule(c.handle());
  EXPECT_EQ(WhoAnswers(who), c.id());
  EXPECT_EQ(SlotModule(who, 0), b.module());
  EXPECT_EQ(SlotModule(who, 1), c.module());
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

TEST(HostFunctionCache, SlotOfAnUnloadedModuleIsTakenOver) {
  std::vector<std::unique_ptr<TestHostModule>> modules;
  for (int n = 1; n <= 9; ++n) {
    modules.push_back(std::make_unique<TestHostModule>(("host_" + std::to_string(n) + ".dll").c_str()));
    ASSERT_TRUE(modules.back()->loaded());
  }
  hostbind::HostImport who("HostModuleId");
  for (int n = 0; n < 8; ++n) {
    SetKDRTModule(modules[n]->handle());
    EXPECT_EQ(WhoAnswers(who), modules[n]->id());
    EXPECT_EQ(SlotModule(who, n), modules[n]->module());
  }

  modules[3]->Unload();
  const TestHostModule& ninth = *modules[8];
  SetKDRTModule(ninth.handle());
  EXPECT_EQ(WhoAnswers(who), ninth.id());
  EXPECT_EQ(SlotModule(who, 3), ninth.module());
  EXPECT_EQ(who.slots[3].key.load(), hostbind::HostModuleKey(ninth.module()));
  for (int n : {0, 7}) {
    SetKDRTModule(modules[n]->handle());
    EXPECT_EQ(WhoAnswers(who), modules[n]->id());
    EXPECT_EQ(SlotModule(who, n), modules[n]->module());
  }
}

}  // namespace
