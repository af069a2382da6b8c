// No host thread waits for a back-end call that another thread is making: every entry
// point a host thread calls, beside each kind of call held at a gate inside the
// stand-ins (a worker's device read, a worker's session open, a worker's VISA list
// call, another host thread's rebuild of the logical names), returns while that call is
// still held. Once the call is let go and everything has finished, nothing was closed
// under a call and no modular session is left open that the system no longer holds.
//
// A request that would rebuild beside a held rebuild leaves its round to that rebuild.
// Each row needs a warm-up and a first request of its own,
// and the warm-up runs once per process, so each row runs in a process of its own:
// tests/plugin/CMakeLists.txt makes one test per row and passes it in
// IVINAMES_NO_WAIT_ROW. Without it the test checks that those tests cover the table.
#include "backend/QueryExports.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/TestClock.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifndef IVINAMES_NO_WAIT_ROWS
#error "the build sets how many rows the no-wait table has"
#endif

namespace {

// Long enough for any call that does not wait, short enough to end a row that does.
constexpr auto kReturnWithin = std::chrono::seconds(3);
constexpr int32_t kCleanupStatus = 17;
// The store handle a program opens, told apart from the system's own in the hub's log.
constexpr uint64_t kProgramHandle = 0x5A1E00000000B0B0u;

enum class Held { DeviceRead, SessionOpen, VisaListCall, Rebuild };

struct HeldCall {
  Held kind;
  const char* label;
  const char* entryPoint;
};

const HeldCall kHeldCalls[] = {
    {Held::DeviceRead, "a device read of the modular refresh",
     "zoModInst_GetInstalledDeviceAttributeViString"},
    {Held::SessionOpen, "the session open of the modular refresh",
     "zoModInst_OpenInstalledDevicesSession"},
    {Held::VisaListCall, "a VISA list call of the VISA refresh", "IviIni_GetNextVisaName"},
    {Held::Rebuild, "another host thread's rebuild of the logical names",
     "IviIni_GetNthLogicalName"},
};

// What a program holds before the call is held: its own store handle and VISA list.
struct Program {
  IviConfigHandle handle = nullptr;
  uint32_t list = 0;
};

struct EntryPoint {
  const char* name;
  std::function<int64_t(const Program&)> call;  // returns the entry point's status
  bool releases = false;
};

int64_t Request(int32_t mode) { return harness::Ask(mode).status; }

const std::vector<EntryPoint>& EntryPoints() {
  static char buffer[256];
  static int32_t count;
  static const std::vector<EntryPoint> entryPoints = {
      {"GetIOControlNames, mode 0", [](const Program&) { return Request(0); }},
      {"GetIOControlNames, mode 1", [](const Program&) { return Request(1); }},
      {"GetIOControlNames, mode 2", [](const Program&) { return Request(2); }},
      {"IviIni_OpenIniFile",
       [](const Program&) {
         IviConfigHandle handle = nullptr;
         return IviIni_OpenIniFile(nullptr, &handle);
       }},
      {"IviIni_ConfigurationChanged",
       [](const Program& p) {
         uint8_t changed = 0;
         return IviIni_ConfigurationChanged(p.handle, &changed);
       }},
      {"IviIni_ReloadConfiguration",
       [](const Program& p) { return IviIni_ReloadConfiguration(p.handle); }},
      {"IviIni_CloseIniFile", [](const Program& p) { return IviIni_CloseIniFile(p.handle, 0); }},
      {"IviIni_GetNumberOfLogicalNames",
       [](const Program& p) { return IviIni_GetNumberOfLogicalNames(p.handle, &count); }},
      {"IviIni_GetNthLogicalName",
       [](const Program& p) {
         const char* name = nullptr;
         return IviIni_GetNthLogicalName(p.handle, 1, &name);
       }},
      {"IviIni_GetLogicalNameVI",
       [](const Program& p) {
         return IviIni_GetLogicalNameVI(p.handle, "DMM10", buffer, sizeof buffer);
       }},
      {"IviIni_GetVIDriver",
       [](const Program& p) { return IviIni_GetVIDriver(p.handle, "vi10", buffer, sizeof buffer); }},
      {"IviIni_GetDriverClass",
       [](const Program& p) {
         return IviIni_GetDriverClass(p.handle, "acmeDmm", buffer, sizeof buffer);
       }},
      {"IviIni_GetDriverClassCount",
       [](const Program& p) { return IviIni_GetDriverClassCount(p.handle, &count, nullptr); }},
      {"IviIni_GetDriverClassByIndex",
       [](const Program& p) {
         return IviIni_GetDriverClassByIndex(p.handle, nullptr, 1, buffer, sizeof buffer);
       }},
      {"IviIni_GetDriverPrefix",
       [](const Program& p) {
         return IviIni_GetDriverPrefix(p.handle, "acmeDmm", buffer, sizeof buffer);
       }},
      {"IviIni_GetNumberOfModularInstruments",
       [](const Program&) { return IviIni_GetNumberOfModularInstruments(nullptr, &count); }},
      {"IviIni_GetModularInstrumentName",
       [](const Program&) { return IviIni_GetModularInstrumentName(nullptr, 0, buffer); }},
      {"IviIni_GetModularInstrumentClass",
       [](const Program&) { return IviIni_GetModularInstrumentClass(nullptr, 0, buffer); }},
      {"IviIni_GetModularInstrumentPrefix",
       [](const Program&) { return IviIni_GetModularInstrumentPrefix(nullptr, 0, buffer); }},
      {"IviIni_GetNumberOfVisaNames",
       [](const Program&) {
         uint32_t list = 0;
         return IviIni_GetNumberOfVisaNames(&count, buffer, &list);
       }},
      {"IviIni_GetNextVisaName",
       [](const Program& p) { return IviIni_GetNextVisaName(p.list, buffer); }},
      {"IviIni_CloseVisaNameList",
       [](const Program& p) { return IviIni_CloseVisaNameList(p.list); }},
      {"GetIOControlRtClickMenuItems",
       [](const Program&) {
         KdRawHandle items = nullptr;
         return GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                             &items);
       }},
      {"GetInfo",
       [](const Program&) { return GetInfo(harness::kApplication, nullptr, nullptr, nullptr, 1); }},
      {"ReleasingAppRef", [](const Program&) { return ReleasingAppRef(); }, true},
  };
  return entryPoints;
}

struct Row {
  const HeldCall* held;
  const EntryPoint* entryPoint;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const HeldCall& held : kHeldCalls) {
    for (const EntryPoint& entryPoint : EntryPoints()) {
      rows.push_back({&held, &entryPoint});
    }
  }
  return rows;
}

// The row of this process (1 for the first), or 0 for the table's baseline.
size_t ThisRow() {
  const char* k = std::getenv("IVINAMES_NO_WAIT_ROW");
  return k != nullptr ? static_cast<size_t>(std::strtoul(k, nullptr, 10)) : 0;
}

// The sample lab with a second device (so that a walk held at its first read has more
// to do), past the warm-up and the first request, everything refreshed and idle; then
// the program opens its own store handle and VISA list.
Program SettleLab() {
  EXPECT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab = harness::SampleLab();
  lab.devices.push_back({.name = {.text = "PXI1Slot10"}, .deviceClass = {.text = "Scope"},
                         .prefix = {.text = "zoScope"}});
  lab.cleanupStatus = kCleanupStatus;
  standin_backends::SetScenario(lab);
  standin::SetApplicationKind(harness::kApplication, 3);
  standin::SetTarget(harness::kApplication, "localhost");
  EXPECT_EQ(harness::AskPastWarmUp(2).status, 0u);
  EXPECT_TRUE(harness::WaitForIdleTasks());

  Program program;
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.openHandle = kProgramHandle; });
  EXPECT_EQ(IviIni_OpenIniFile(nullptr, &program.handle), 0);
  standin_backends::ChangeScenario([&](standin_backends::Scenario& s) { s.openHandle = lab.openHandle; });
  int32_t count = 0;
  char first[256] = {};
  EXPECT_EQ(IviIni_GetNumberOfVisaNames(&count, first, &program.list), 0);
  return program;
}

// Holds the call of `held` and starts, on a host thread of its own, the request that
// makes it: a mode-1 request for the rebuild, else a mode-0 request that finds the
// modular view or the VISA names changed. Returns once the call is held, with the lab
// reporting no change again, so that the row's own requests start nothing more.
std::future<uint32_t> StartHeldCall(const HeldCall& held) {
  standin_backends::Hold(held.entryPoint);
  const bool rebuild = held.kind == Held::Rebuild;
  const bool modular = held.kind == Held::DeviceRead || held.kind == Held::SessionOpen;
  standin_backends::ChangeScenario([&](standin_backends::Scenario& s) {
    s.configurationCurrent = modular ? 0 : 1;
    s.visaRefreshNeeded = held.kind == Held::VisaListCall ? 1 : 0;
  });
  if (modular) testing_clock::AdvanceCalendarSeconds(21);  // the modular refresh may run
  std::future<uint32_t> request = std::async(std::launch::async, [rebuild] {
    return harness::Ask(rebuild ? 1 : 0).status;
  });
  EXPECT_TRUE(standin_backends::WaitUntilHeld(held.entryPoint)) << "the held call never came";
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) {
    s.configurationCurrent = 1;
    s.visaRefreshNeeded = 0;
  });
  return request;
}

// The result of a thread that the open gate lets finish; a thread that does not even
// then cannot be joined, so the program ends with a message.
template <typename T>
T Finish(std::future<T>& thread, const char* what) {
  if (thread.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "hang: %s did not finish after the gate opened\n", what);
    std::fflush(nullptr);
    std::_Exit(4);
  }
  return thread.get();
}

TEST(NoWait, EntryPointBesideAHeldCall) {
  const std::vector<Row> rows = Rows();
  const size_t k = ThisRow();
  if (k == 0) {
    EXPECT_EQ(rows.size(), size_t{IVINAMES_NO_WAIT_ROWS})
        << "the rows no longer match the table: set IVINAMES_NO_WAIT_ROWS in "
           "tests/plugin/CMakeLists.txt to "
        << rows.size();
    return;
  }
  ASSERT_LE(k, rows.size()) << "no such row";
  const HeldCall& held = *rows[k - 1].held;
  const EntryPoint& entryPoint = *rows[k - 1].entryPoint;
  SCOPED_TRACE(std::string(entryPoint.name) + " beside " + held.label);

  const Program program = SettleLab();
  const size_t callsBefore = standin_backends::Calls().size();
  std::future<uint32_t> holder = StartHeldCall(held);

  auto call = std::async(std::launch::async, [&] {
    // The entry point's own calls of the held function are not what it waits for.
    const standin_backends::PassGates passing;
    return entryPoint.call(program);
  });
  EXPECT_TRUE(call.wait_for(kReturnWithin) == std::future_status::ready)
      << "waited for the held call";
  EXPECT_EQ(standin_backends::HeldCalls(held.entryPoint), 1) << "the held call went on";
  standin_backends::Release(held.entryPoint);
  const int64_t status = Finish(call, "the entry point");
  EXPECT_EQ(Finish(holder, "the request that made the held call"), 0u);
  ASSERT_TRUE(harness::WaitForIdleTasks());

  EXPECT_EQ(standin_backends::CallFaults(), std::vector<std::string>{});
  if (entryPoint.releases) {
    // With a VISA call in progress the clean-up runs as that call returns.
    EXPECT_EQ(status, held.kind == Held::VisaListCall ? 0 : kCleanupStatus);
    size_t cleanups = 0;
    const std::vector<standin_backends::Call> calls = standin_backends::Calls();
    for (size_t c = callsBefore; c < calls.size(); ++c) {
      cleanups += calls[c].entryPoint == "IviIni_CleanupRsrcMgr" ? 1 : 0;
    }
    EXPECT_EQ(cleanups, 1u);
    EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{}) << "a session outlived the release";
  } else {
    EXPECT_LE(standin_backends::OpenSessions().size(), 1u) << "a session that the system no longer holds";
  }
}

}  // namespace
