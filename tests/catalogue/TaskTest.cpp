// The background tasks on real worker threads, held at gates in the stand-in libraries
// so that a test sees a run while it is under way.
#include "backend/BackendState.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "tools/backends/StandInHub.h"
#include "tests/support/CatalogueSupport.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace catalogue {
namespace {

// Bounded wait for a worker's end: true once the task reads idle.
bool WaitUntilIdle(const BackgroundTask& task) {
  const auto deadline = std::chrono::steady_clock::now() + standin_backends::kGateTimeout;
  while (task.IsBusy()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::string> Names(const std::vector<ResourceEntry>& entries) {
  std::vector<std::string> names;
  for (const ResourceEntry& entry : entries) names.push_back(entry.name);
  return names;
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends)); }
};

TEST_F(TaskTest, VisaRunIsBusyUntilItsCatalogueIsWrittenAndRunsOneAtATime) {
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);
  standin_backends::Scenario scenario;
  scenario.visaNames = {"GPIB0::1::INSTR", "GPIB0::2::INSTR"};
  standin_backends::SetScenario(scenario);
  VisaResourceCatalogue().Replace({ResourceEntry("Previous::INSTR")});
  // The walk's last library call: everything but the catalogue's replacement is done.
  standin_backends::Hold("IviIni_CloseVisaNameList");

  ASSERT_TRUE(StartTask(VisaTask()));
  EXPECT_TRUE(VisaTask().IsBusy());
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_CloseVisaNameList"));
  EXPECT_TRUE(VisaTask().IsBusy());
  EXPECT_EQ(Names(catalogue_test::Entries(VisaResourceCatalogue())),
            std::vector<std::string>{"Previous::INSTR"});
  // A second request while the run is under way starts nothing.
  EXPECT_FALSE(StartTask(VisaTask()));

  standin_backends::Release("IviIni_CloseVisaNameList");
  ASSERT_TRUE(WaitUntilIdle(VisaTask()));
  EXPECT_EQ(Names(catalogue_test::Entries(VisaResourceCatalogue())), scenario.visaNames);
  EXPECT_EQ(standin_backends::Calls("IviIni_GetNumberOfVisaNames").size(), 1u);

  // Idle again, so the next request runs it again.
  ASSERT_TRUE(StartTask(VisaTask()));
  ASSERT_TRUE(WaitUntilIdle(VisaTask()));
  EXPECT_EQ(standin_backends::Calls("IviIni_GetNumberOfVisaNames").size(), 2u);
}

TEST_F(TaskTest, ModularRunStampsLastRefreshWhenItStarts) {
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  standin_backends::Scenario scenario;
  standin_backends::Device device;
  device.name.text = "PXI1Slot2";
  device.prefix.text = "acme5";
  scenario.devices = {device};
  standin_backends::SetScenario(scenario);
  EXPECT_EQ(ModularInstrumentTask().LastRefresh(), 0);

  constexpr int64_t kStart = 1'900'000'000;
  testing_clock::SetCalendarSeconds(kStart);
  // The run's first library call: closing the session that the binding opened.
  standin_backends::Hold("zoModInst_CloseInstalledDevicesSession");
  ASSERT_TRUE(StartTask(ModularInstrumentTask()));
  ASSERT_TRUE(standin_backends::WaitUntilHeld("zoModInst_CloseInstalledDevicesSession"));
  EXPECT_EQ(ModularInstrumentTask().LastRefresh(), kStart);
  EXPECT_TRUE(ModularInstrumentTask().IsBusy());
  EXPECT_FALSE(StartTask(ModularInstrumentTask()));

  testing_clock::AdvanceCalendarSeconds(30);  // a slow run
  standin_backends::Release("zoModInst_CloseInstalledDevicesSession");
  ASSERT_TRUE(WaitUntilIdle(ModularInstrumentTask()));
  EXPECT_EQ(ModularInstrumentTask().LastRefresh(), kStart);
  const auto devices = catalogue_test::Entries(ModularInstrumentCatalogue());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "PXI1Slot2");
  EXPECT_EQ(devices[0].driverPrefix, "acme5");
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 2u);
}

TEST_F(TaskTest, WarmUpBindsAllThreeOpensTheStoreAndRetriesTheSession) {
  // The binding's own session open fails; the scenario is mended while the warm-up is
  // held at the store's open, so that only the second try succeeds.
  standin_backends::Scenario scenario;
  scenario.openSessionStatus = 0x1234;
  standin_backends::SetScenario(scenario);
  standin_backends::Hold("IviIni_OpenIniFile");

  ASSERT_TRUE(StartTask(WarmUpTask()));
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_OpenIniFile"));
  EXPECT_TRUE(WarmUpTask().IsBusy());
  EXPECT_FALSE(WarmUpTask().IsDone());
  EXPECT_FALSE(StartTask(WarmUpTask()));
  standin_backends::ChangeScenario([](standin_backends::Scenario& change) { change.openSessionStatus = 0; });
  standin_backends::Release("IviIni_OpenIniFile");
  ASSERT_TRUE(WaitUntilIdle(WarmUpTask()));
  EXPECT_TRUE(WarmUpTask().IsDone());  // visible no later than busy's clearing

  for (standin_backends::Library library :
       {standin_backends::Library::Configuration, standin_backends::Library::Modular, standin_backends::Library::Visa}) {
    EXPECT_GE(standin_backends::LoadCount(library), 1) << standin_backends::FileName(library);
  }
  EXPECT_TRUE(backend::ConfigurationLibraryBound());
  EXPECT_TRUE(backend::VisaLibraryBound());

  const auto storeOpens = standin_backends::Calls("IviIni_OpenIniFile");
  ASSERT_EQ(storeOpens.size(), 1u);
  EXPECT_EQ(storeOpens[0].arguments[0], 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(backend::CurrentConfigurationHandle()), scenario.openHandle);

  const auto sessionOpens = standin_backends::Calls("zoModInst_OpenInstalledDevicesSession");
  ASSERT_EQ(sessionOpens.size(), 2u);
  EXPECT_EQ(sessionOpens[0].result, 0x1234);
  EXPECT_EQ(sessionOpens[1].text, "zoModularInstrument");
  EXPECT_EQ(sessionOpens[1].result, 0);
  EXPECT_EQ(backend::CurrentModularSession(), scenario.firstSession);

  // The binding's open, then the store's, then the retry.
  std::vector<std::string> order;
  for (const standin_backends::Call& call : standin_backends::Calls()) order.push_back(call.entryPoint);
  EXPECT_EQ(order, (std::vector<std::string>{"zoModInst_OpenInstalledDevicesSession",
                                             "IviIni_OpenIniFile",
                                             "zoModInst_OpenInstalledDevicesSession"}));
}

TEST_F(TaskTest, WarmUpKeepsTheSessionOfItsBinding) {
  ASSERT_TRUE(StartTask(WarmUpTask()));
  ASSERT_TRUE(WaitUntilIdle(WarmUpTask()));
  EXPECT_TRUE(WarmUpTask().IsDone());
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 1u);
  EXPECT_EQ(backend::CurrentModularSession(), standin_backends::Scenario{}.firstSession);
}

TEST_F(TaskTest, WorkerThatCannotStartLeavesTheTaskIdleForTheNextTry) {
  struct Row {
    const char* label;
    BackgroundTask& task;
  };
  // The warm-up last, so that it is not done before its own row.
  const Row rows[] = {{"modular instruments", ModularInstrumentTask()},
                      {"VISA names", VisaTask()},
                      {"warm-up", WarmUpTask()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const int refused = testing_platform::RefusedThreadStarts();
    testing_platform::FailThreadStarts(1);
    EXPECT_FALSE(StartTask(row.task));
    EXPECT_EQ(testing_platform::RefusedThreadStarts(), refused + 1);
    EXPECT_FALSE(row.task.IsBusy()) << "nobody would ever clear it";
    EXPECT_FALSE(WarmUpTask().IsDone()) << "a run that never started did nothing";

    ASSERT_TRUE(StartTask(row.task)) << "the next try starts a run";
    ASSERT_TRUE(WaitUntilIdle(row.task));
  }
  EXPECT_TRUE(WarmUpTask().IsDone());
}

TEST(TaskWithoutLibraries, WarmUpFinishesAllTheSame) {
  // Nothing selected: every binding fails, and the warm-up still ends as done.
  ASSERT_TRUE(StartTask(WarmUpTask()));
  ASSERT_TRUE(WaitUntilIdle(WarmUpTask()));
  EXPECT_TRUE(WarmUpTask().IsDone());
  EXPECT_EQ(backend::CurrentConfigurationHandle(), nullptr);
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
}

}  // namespace
}  // namespace catalogue
