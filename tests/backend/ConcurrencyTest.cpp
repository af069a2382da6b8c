// Bindings and session changes from several threads at once.
#include <atomic>

#include "tests/backend/BackendTestSupport.h"
#include "tests/support/StartLine.h"

using backend::Backend;
using backend_tests::Finish;
using backend_tests::Start;
using fakes::Library;

namespace {

// How long a second thread gets to reach a gate that it must not reach while the first
// is held there. Only a fault makes that happen, and it shows well within this time.
constexpr std::chrono::milliseconds kRaceWindow{50};

constexpr char kOpenSession[] = "zoModInst_OpenInstalledDevicesSession";
constexpr char kCloseSession[] = "zoModInst_CloseInstalledDevicesSession";

}  // namespace

TEST(BackendConcurrency, ThreadsBindingOneLibraryAtOnceLoadItOnceAndFindItWhole) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  fakes::Scenario scenario;
  scenario.reloadStatus = 0x0E01;
  fakes::SetScenario(scenario);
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
  EXPECT_EQ(fakes::Calls("IviIni_ReloadConfiguration").size(), size_t{kThreads});
  EXPECT_EQ(fakes::ReleaseAllReferences(Library::Configuration), 1);
}

TEST(BackendConcurrency, SecondModularBindingWaitsForTheFirstAndOpensNoSecondSession) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  fakes::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  fakes::SetScenario(scenario);
  fakes::Hold(kOpenSession);

  char first[256] = {};
  char second[256] = {};
  auto a =
      Start([&] { EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, first), 0); });
  ASSERT_TRUE(fakes::WaitUntilHeld(kOpenSession));
  auto b =
      Start([&] { EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, second), 0); });
  EXPECT_FALSE(fakes::WaitUntilHeld(kOpenSession, 2, kRaceWindow));
  fakes::Release(kOpenSession);
  Finish(a);
  Finish(b);

  EXPECT_STREQ(first, "PXI1Slot2");
  EXPECT_STREQ(second, "PXI1Slot2");
  EXPECT_EQ(fakes::Calls(kOpenSession).size(), 1u);
  EXPECT_EQ(fakes::OpenSessions().size(), 1u);
  EXPECT_EQ(fakes::ReleaseAllReferences(Library::Modular), 1);
}

TEST(BackendConcurrency, SessionReplacedAndClosedFromTwoThreadsIsClosedOnce) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  fakes::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  fakes::SetScenario(scenario);
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  const uint32_t session = Backend().modInstSession.load();
  ASSERT_NE(session, 0u);
  fakes::Hold(kCloseSession);

  int32_t count = 0;
  // The count closes and reopens; the store's close closes. Each finds the session that
  // the other left, never one that is already closed.
  auto replace =
      Start([&] { EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0); });
  ASSERT_TRUE(fakes::WaitUntilHeld(kCloseSession));
  auto close = Start([&] { IviIni_CloseIniFile(nullptr, 0); });
  EXPECT_FALSE(fakes::WaitUntilHeld(kCloseSession, 2, kRaceWindow));
  fakes::Release(kCloseSession);
  Finish(replace);
  Finish(close);

  const auto closes = fakes::Calls(kCloseSession);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].arguments[0], session);
  EXPECT_NE(closes[1].arguments[0], session);
  for (const auto& call : closes) EXPECT_EQ(call.result, 0);
  EXPECT_EQ(count, 1);
  // Nothing closed is left stored, and nothing stored is closed.
  EXPECT_EQ(Backend().modInstSession.load(), 0u);
  EXPECT_TRUE(fakes::OpenSessions().empty());
}
