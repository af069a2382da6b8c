// The slot cache: routing by thread, shared and reclaimed slots. (The keys taken from
// image versions are tested in ImageVersionKeyTest.cpp, on Windows only.)
#include "hostbind/HostImport.h"
#include "hostbind/HostSettings.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostbind_test;

TEST(HostFunctionCache, CallsReachTheModuleOfTheCallingThread) {
  TestHostModule a("host_a.dll");
  TestHostModule c("host_c.dll");
  TestHostModule kdrt("kdrt.dll");
  ASSERT_TRUE(a.loaded() && c.loaded() && kdrt.loaded());
  const HostTlsSlot tls;
  ASSERT_TRUE(tls.made());
  MakeSettings(tls, true, nullptr, kdrt.handle());

  // Each thread names its module in the TLS slot; the main thread leaves its value null
  // and so runs under the host-module setting.
  auto marksUnder = [&](platform::Module module) {
    std::array<int32_t, kHostFunctionCount> marks{};
    std::thread([&] {
      tls.Set(module);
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
  TestHostModule b("host_b.dll");  // the same key as host_a
  TestHostModule c("host_c.dll");  // another key (on Windows: another minor version)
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

// What decides the module may change between any two calls on one thread: the TLS
// value, whether the TLS index is set, the host-module setting. Every sequence of three
// such states, one after another on one thread with the cache as the sequences before
// left it, must reach the module that the search order names for each state.
TEST(HostFunctionCache, EachCallFollowsWhatDecidesTheModule) {
  TestHostModule a("host_a.dll");
  TestHostModule b("host_b.dll");  // the same key as host_a: they take over one slot
  TestHostModule c("host_c.dll");
  TestHostModule kdrt("kdrt.dll");  // where the search ends when nothing else names one
  ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded() && kdrt.loaded());
  const HostTlsSlot tls;
  ASSERT_TRUE(tls.made());
  struct State {
    bool useTlsIndex;
    const TestHostModule* tlsValue;
    const TestHostModule* setting;
  };
  const TestHostModule* const tlsValues[] = {nullptr, &a, &c};
  const TestHostModule* const settings[] = {nullptr, &b};
  std::vector<State> states;
  for (bool useTlsIndex : {false, true}) {
    for (const TestHostModule* tlsValue : tlsValues) {
      for (const TestHostModule* setting : settings) {
        states.push_back({useTlsIndex, tlsValue, setting});
      }
    }
  }
  auto handle = [](const TestHostModule* module) {
    return module == nullptr ? nullptr : module->handle();
  };
  auto expected = [&](const State& state) {
    if (state.useTlsIndex && state.tlsValue != nullptr) return state.tlsValue->id();
    return state.setting != nullptr ? state.setting->id() : kdrt.id();
  };
  auto name = [&](const State& state) {
    auto of = [](const TestHostModule* module) {
      return module == nullptr ? std::string("none") : std::to_string(module->id());
    };
    return std::string(state.useTlsIndex ? "TLS index, value " : "no TLS index, value ") +
           of(state.tlsValue) + ", setting " + of(state.setting);
  };
  const size_t n = states.size();
  for (size_t sequence = 0; sequence < n * n * n; ++sequence) {
    const size_t steps[] = {sequence / (n * n), sequence / n % n, sequence % n};
    for (size_t step : steps) {
      const State& state = states[step];
      MakeSettings(tls, state.useTlsIndex, handle(state.tlsValue), handle(state.setting));
      const auto marks = CallEveryHostFunction();
      if (marks != MarksOf(expected(state))) {
        ADD_FAILURE() << "sequence " << name(states[steps[0]]) << "; " << name(states[steps[1]])
                      << "; " << name(states[steps[2]]) << ": under " << name(state)
                      << " a call missed module " << expected(state);
        return;
      }
    }
  }
}

}  // namespace
