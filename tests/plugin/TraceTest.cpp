// The calls that one name-list request makes, in their order: the host functions it uses
// and the back-end entry points it calls, for the first full refresh after the warm-up
// and for a request that refreshes what reports a change.
//
// The host's log and the back-ends' log share no clock, so each is checked on its own.
// The back-end log also holds the calls of the two workers that the request starts;
// they run beside the request, so each caller's calls are checked in their own order
// (callers are told apart by entry point: no entry point is used by two of them), and a
// worker's first call must come after every call the request makes before starting it.
// The modular-instrument worker is held at its first call until the request has
// answered, so that the answer (and with it the host's log) is always the searching one.
#include "catalogue/BackgroundTask.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::Ask;
using Rows = std::vector<std::string>;

// One logged call: the function and what tells its purpose (the keys and text of a host
// attribute call, the name a back-end read asks for), empty when there is none.
struct Step {
  std::string call;
  std::string detail;
  bool operator==(const Step&) const = default;
};
using Trace = std::vector<Step>;

std::string Show(const Trace& trace) {
  std::ostringstream out;
  for (const Step& step : trace) out << "\n  {\"" << step.call << "\", \"" << step.detail << "\"}";
  return out.str();
}

Trace HostTrace() {
  Trace trace;
  for (const standin::Call& call : standin::Calls()) {
    std::string detail;
    for (const standin::KeyBytes& key : call.keys) {
      detail += (detail.empty() ? "" : " ") + key.Text();
    }
    if (call.text) detail += " = " + *call.text;
    if (call.function == "KdVariantPStrSetUI32Attr") {
      detail += " = " + std::to_string(static_cast<int32_t>(call.arguments.back()));
    }
    trace.push_back({call.function, detail});
  }
  return trace;
}

enum class Caller { Request, ModularWorker, VisaWorker };
const char* NameOf(Caller caller) {
  switch (caller) {
    case Caller::Request: return "request";
    case Caller::ModularWorker: return "modular-instrument worker";
    case Caller::VisaWorker: return "VISA worker";
  }
  return "?";
}

struct BackendStep {
  Caller caller;
  Step step;
};

// Checks the back-end log against `expected`: each caller's calls in its order, and each
// worker's first call after the request's calls listed before that worker's first row.
void ExpectBackendTrace(const std::vector<BackendStep>& expected) {
  std::map<std::string, Caller> callerOf;
  for (const BackendStep& row : expected) callerOf.emplace(row.step.call, row.caller);

  std::map<Caller, Trace> actual;
  std::map<Caller, std::vector<size_t>> positions;  // log index of each caller's calls
  const std::vector<standin_backends::Call> log = standin_backends::Calls();
  for (size_t index = 0; index < log.size(); ++index) {
    const auto found = callerOf.find(log[index].entryPoint);
    ASSERT_NE(found, callerOf.end()) << "unexpected back-end call " << log[index].entryPoint;
    actual[found->second].push_back({log[index].entryPoint, log[index].text});
    positions[found->second].push_back(index);
  }

  for (Caller caller : {Caller::Request, Caller::ModularWorker, Caller::VisaWorker}) {
    Trace wanted;
    for (const BackendStep& row : expected) {
      if (row.caller == caller) wanted.push_back(row.step);
    }
    EXPECT_EQ(actual[caller], wanted) << NameOf(caller) << " called:" << Show(actual[caller]);
  }

  for (Caller worker : {Caller::ModularWorker, Caller::VisaWorker}) {
    const auto first = std::find_if(expected.begin(), expected.end(),
                                    [&](const BackendStep& row) { return row.caller == worker; });
    const auto requestCallsBefore =
        std::count_if(expected.begin(), first,
                      [](const BackendStep& row) { return row.caller == Caller::Request; });
    if (first == expected.end() || requestCallsBefore == 0 || positions[worker].empty()) continue;
    ASSERT_GE(positions[Caller::Request].size(), static_cast<size_t>(requestCallsBefore));
    EXPECT_LT(positions[Caller::Request][requestCallsBefore - 1], positions[worker].front())
        << "the " << NameOf(worker) << " ran before the request started it";
  }
}

// The small lab, and one session on its logical name.
void StartTraceLab() {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SmallLab());
  standin::SetOpenSessions({{.name = "Bench", .baseName = "Dmm1"}});
}

constexpr char kFirstModularCall[] = "zoModInst_CloseInstalledDevicesSession";

// The request, with its workers held until it has answered, then let finish; the logs
// hold just this request and its workers.
harness::Answer TracedRequest(int32_t mode) {
  standin_backends::ClearCalls();
  standin::ClearCalls();
  standin_backends::Hold(kFirstModularCall);
  harness::Answer answer = Ask(mode);
  EXPECT_TRUE(standin_backends::WaitUntilHeld(kFirstModularCall));
  standin_backends::Release(kFirstModularCall);
  EXPECT_TRUE(harness::WaitForIdleTasks());
  return answer;
}

// Both requests below answer while the modular-instrument refresh runs: the logical name
// and the session on it, then the searching row, and the same host calls.
const Rows kSearchingRows = {"Bench [open]", "Dmm1", "#6", "<Searching for more>#7", "#-1",
                             "#3", "#2"};
const Trace kSearchingHostTrace = {
    {"PStrCmp", "IVI IVI"},  // the control type
    // The control's filters, once for every list and the sessions.
    {"KdVariantPStrGetUI32Attr", "displayFilter"},
    {"KdVariantPStrGetStringAttr", "typeClass"},
    // The merge: the open sessions, each one's name and base name.
    {"GetIOControlOpenSessionsEx", "IVI"},
    {"KdVariantPStrGetStringAttr", "n"},
    {"DSDisposeHandle", ""},
    {"KdVariantPStrGetStringAttr", "orig"},
    {"DSDisposeHandle", ""},
    // The array: the names with a scratch text, the separator, the (empty) VISA rows,
    // the searching row, its marks, and the closing rows.
    {"DSNewHClr", ""},
    {"DSNewHandle", ""},
    {"KdVariantPStrSetStringAttr", "n = Bench"},
    {"KdVariantPStrSetUI32Attr", "g = 1123"},
    {"KdVariantPStrSetStringAttr", "n = Dmm1"},
    {"DSDisposeHandle", ""},
    {"KdVariantPStrSetUI32Attr", "id = -1"},
    {"DSNewHandle", ""},
    {"DSDisposeHandle", ""},
    {"DSNewHandle", ""},
    {"KdVariantPStrSetStringAttr", "n = <Searching for more>"},
    {"DSDisposeHandle", ""},
    {"KdVariantPStrSetUI32Attr", "id = 6"},
    {"KdVariantPStrSetUI32Attr", "id = 7"},
    {"KdVariantPStrSetUI32Attr", "id = -1"},
    {"KdVariantPStrSetUI32Attr", "id = 3"},
    {"KdVariantPStrSetUI32Attr", "id = 2"},
};

// A trace table made of its parts, in order.
std::vector<BackendStep> Steps(std::initializer_list<std::vector<BackendStep>> parts) {
  std::vector<BackendStep> steps;
  for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

// The logical names rebuilt on the request's own thread: each read of the one name.
const std::vector<BackendStep> kLogicalNameRebuild = {
    {Caller::Request, {"IviIni_GetNumberOfLogicalNames", ""}},
    {Caller::Request, {"IviIni_GetNthLogicalName", ""}},
    {Caller::Request, {"IviIni_GetLogicalNameVI", "Dmm1"}},
    {Caller::Request, {"IviIni_GetVIDriver", "vi1"}},
    {Caller::Request, {"IviIni_GetDriverClass", "acmeDmm"}},
    {Caller::Request, {"IviIni_GetDriverPrefix", "acmeDmm"}},
};
// The modular-instrument run: the session replaced, then the device's name and prefix,
// each probed for its size and then read.
const std::vector<BackendStep> kModularWorkerRun = {
    {Caller::ModularWorker, {"zoModInst_CloseInstalledDevicesSession", ""}},
    {Caller::ModularWorker, {"zoModInst_OpenInstalledDevicesSession", "zoModularInstrument"}},
    {Caller::ModularWorker, {"zoModInst_GetInstalledDeviceAttributeViString", ""}},
    {Caller::ModularWorker, {"zoModInst_GetInstalledDeviceAttributeViString", ""}},
    {Caller::ModularWorker, {"zoModInst_GetInstalledDeviceAttributeViString", ""}},
    {Caller::ModularWorker, {"zoModInst_GetInstalledDeviceAttributeViString", ""}},
};
// The VISA run: a walk of one name needs no next call.
const std::vector<BackendStep> kVisaWorkerRun = {
    {Caller::VisaWorker, {"IviIni_GetNumberOfVisaNames", ""}},
    {Caller::VisaWorker, {"IviIni_CloseVisaNameList", ""}},
};

TEST(RequestTrace, FirstRequestAfterTheWarmUpRefreshesEverything) {
  StartTraceLab();
  ASSERT_EQ(Ask(2).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));

  const harness::Answer answer = TracedRequest(2);  // runs in full whatever the mode
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, kSearchingRows);
  EXPECT_EQ(HostTrace(), kSearchingHostTrace) << "host calls:" << Show(HostTrace());
  ExpectBackendTrace(Steps({
      {{Caller::Request, {"IviIni_GetRsrcMgr", ""}},  // 0: not initialised yet
       {Caller::Request, {"IviIni_InitializeRsrcMgr", ""}},
       {Caller::Request, {"IviIni_ReloadConfiguration", ""}}},
      kLogicalNameRebuild,
      kModularWorkerRun,  // a session is open
      kVisaWorkerRun,     // the VISA-name library is bound
  }));
}

TEST(RequestTrace, ChangedModeAsksEachSourceThenRefreshesWhatChanged) {
  StartTraceLab();
  harness::AskPastWarmUp(2);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
    lab.configurationChanged = 1;
    lab.configurationCurrent = 0;
    lab.visaRefreshNeeded = 1;
  });
  testing_clock::AdvanceCalendarSeconds(21);

  const harness::Answer answer = TracedRequest(0);
  EXPECT_EQ(answer.status, 0u);
  EXPECT_EQ(answer.rows, kSearchingRows);
  EXPECT_EQ(HostTrace(), kSearchingHostTrace) << "host calls:" << Show(HostTrace());
  ExpectBackendTrace(Steps({
      {{Caller::Request, {"IviIni_GetRsrcMgr", ""}},  // initialised: nothing more
       {Caller::Request, {"IviIni_ConfigurationChanged", ""}},
       {Caller::Request, {"IviIni_ReloadConfiguration", ""}}},
      kLogicalNameRebuild,
      {{Caller::Request, {"zoModInst_IsConfigurationCurrent", ""}}},
      kModularWorkerRun,  // not current, and 21 seconds since the last run
      {{Caller::Request, {"IviIni_GetVisaRefreshNeeded", ""}}},
      kVisaWorkerRun,
  }));
}

}  // namespace
