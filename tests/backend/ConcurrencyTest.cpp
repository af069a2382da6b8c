// Bindings and session changes from several threads at once.
#include <atomic>

#include "tests/backend/BackendTestSupport.h"
#include "tests/support/StartLine.h"

using backend_tests::Finish;
using backend_tests::Start;
using standin_backends::Library;

namespace {

constexpr char kOpenSession[] = "zoModInst_OpenInstalledDevicesSession";
constexpr char kCloseSession[] = "zoModInst_CloseInstalledDevicesSession";

}  // namespace

TEST(BackendConcurrency, ThreadsBindingOneLibraryAtOnceLoadItOnceAndFindItWhole) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.reloadStatus = 0x0E01;
  standin_backends::SetScenario(scenario);
  constexpr int kThreads = 8;
  testing_support::StartLine start;
  std::atomic<int> forwarded{0};
  std::vector<std::future<void>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(Start([&] {
      start.Wait();
      // A caller that found the library half bound would get -1 here.
      if (IviIni_ReloadConfiguration(nullptr) == 0x0E01) ++forwarded;
    }));
  }
  start.Open();
  for (auto& thread : threads) Finish(thread);
  EXPECT_EQ(forwarded.load(), kThreads);
  EXPECT_EQ(standin_backends::Calls("IviIni_ReloadConfiguration").size(), size_t{kThreads});
  EXPECT_EQ(standin_backends::ReleaseAllReferences(Library::Configuration), 1);
}

// A binding never waits for another thread's session open: both open one, and the one
// that comes second closes its own again, so that the process holds one session.
TEST(BackendConcurrency, SecondModularBindingOpensBesideTheFirstAndKeepsOneSession) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  standin_backends::SetScenario(scenario);
  standin_backends::Hold(kOpenSession);

  char first[256] = {};
  char second[256] = {};
  auto a =
      Start([&] { EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, first), 0); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kOpenSession));
  auto b =
      Start([&] { EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, second), 0); });
  EXPECT_TRUE(standin_backends::WaitUntilHeld(kOpenSession, 2)) << "the second binding waited";
  standin_backends::Release(kOpenSession);
  Finish(a);
  Finish(b);

  EXPECT_STREQ(first, "PXI1Slot2");
  EXPECT_STREQ(second, "PXI1Slot2");
  EXPECT_EQ(standin_backends::Calls(kOpenSession).size(), 2u);
  EXPECT_EQ(standin_backends::Calls(kCloseSession).size(), 1u);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{backend::CurrentModularSession()});
  // Each binding without a session loads the library once more.
  EXPECT_EQ(standin_backends::ReleaseAllReferences(Library::Modular), 2);
}

// The count replaces the session while the store's close closes it: neither waits for
// the other, each session is closed once, and the close wins: the session that the
// count opened meanwhile is closed again rather than outlive it.
TEST(BackendConcurrency, SessionReplacedAndClosedFromTwoThreadsIsClosedOnce) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  standin_backends::SetScenario(scenario);
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  const uint32_t session = backend::CurrentModularSession();
  ASSERT_NE(session, 0u);
  standin_backends::Hold(kCloseSession);

  int32_t count = 0;
  auto replace =
      Start([&] { EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kCloseSession));
  auto close = Start([&] { IviIni_CloseIniFile(nullptr, 0); });
  Finish(close);  // it finds the session already let go of, and does not wait
  standin_backends::Release(kCloseSession);
  Finish(replace);

  const auto closes = standin_backends::Calls(kCloseSession);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].arguments[0], session);
  EXPECT_NE(closes[1].arguments[0], session);
  for (const auto& call : closes) EXPECT_EQ(call.result, 0);
  EXPECT_EQ(count, 1);
  // Nothing closed is left stored, and nothing stored is closed.
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
  EXPECT_TRUE(standin_backends::OpenSessions().empty());
}

// A device count whose close of the old session fails keeps that session, also when a
// device read found no session while the close ran and opened one: that one gives way and
// is closed, rather than the kept one be dropped and stay open for good.
TEST(BackendConcurrency, AFailedCloseKeepsItsSessionOverOneOpenedMeanwhile) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  standin_backends::SetScenario(scenario);
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  const uint32_t kept = backend::CurrentModularSession();
  standin_backends::FailCall(kCloseSession, 0x0C10, 1);
  standin_backends::Hold(kCloseSession);

  int32_t count = 0x5EED;
  auto replace =
      Start([&] { EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0x0C10); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kCloseSession));
  char name[256] = {};
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, name), 0);  // opens one meanwhile
  const uint32_t meanwhile = backend::CurrentModularSession();
  ASSERT_NE(meanwhile, kept);
  standin_backends::Release(kCloseSession);
  Finish(replace);

  EXPECT_EQ(count, 0x5EED);
  EXPECT_EQ(backend::CurrentModularSession(), kept);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{kept});
  const auto closes = standin_backends::Calls(kCloseSession);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[1].arguments[0], meanwhile);
}
