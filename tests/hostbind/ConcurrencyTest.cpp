// Many threads resolving at once under several host modules, routed by the TLS slot:
// races for free slots, two modules with one key re-pointing one slot while the other
// reads it, and each thread's TLS value changing between its calls. Every call must
// reach the module that the caller runs under at that moment.
#include "hostbind/HostFunctions.h"
#include "hostbind/HostImport.h"
#include "hostbind/HostSettings.h"
#include "tests/hostbind/HostTestSupport.h"
#include "tests/support/StartLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace hostbind_test;

TEST(HostFunctionCache, ConcurrentCallersEachReachTheirOwnModule) {
  TestHostModule a("host_a.dll");
  TestHostModule b("host_b.dll");  // the same key as host_a: one shared slot
  TestHostModule c("host_c.dll");
  TestHostModule kdrt("kdrt.dll");
  ASSERT_TRUE(a.loaded() && b.loaded() && c.loaded() && kdrt.loaded());
  const TestHostModule* const modules[] = {&a, &b, &c, &kdrt, &a, &b, &a, &b};
  const HostTlsSlot tls;
  ASSERT_TRUE(tls.made());
  SetKDRTTLSIndex(tls.index());

  // A fresh record per round makes every round start with eight free slots to race
  // for; the shared record and the forwarding entry see the steady state.
  constexpr int kRounds = 3000;
  std::vector<std::unique_ptr<hostbind::HostImport>> fresh;
  for (int round = 0; round < kRounds; ++round) {
    fresh.push_back(std::make_unique<hostbind::HostImport>("HostModuleId"));
  }
  hostbind::HostImport shared("HostModuleId");
  // Holds the workers until all of them exist, so that they start together.
  testing_support::StartLine gate;
  std::atomic<int> wrong{0};

  // Each worker switches its TLS value between two modules from one round to the next,
  // as a host thread that moves to another host module would.
  constexpr size_t kWorkers = std::size(modules);
  std::vector<std::thread> workers;
  for (size_t worker = 0; worker < kWorkers; ++worker) {
    const TestHostModule* first = modules[worker];
    const TestHostModule* second = modules[(worker + 1) % kWorkers];
    workers.emplace_back([&, first, second] {
      const platform::Module handles[] = {first->handle(), second->handle()};
      const int32_t ids[] = {first->id(), second->id()};
      const unsigned char text[] = {1, 'x'};
      gate.Wait();
      for (int round = 0; round < kRounds; ++round) {
        tls.Set(handles[round % 2]);
        const int32_t id = ids[round % 2];
        const int32_t mark = HostMark(id, HostFunction::PStrCmp);
        const bool right = WhoAnswers(*fresh[round]) == id && WhoAnswers(shared) == id &&
                           hostbind::PStrCmp({text}, {text}) == mark;
        if (!right) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  gate.Open();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
