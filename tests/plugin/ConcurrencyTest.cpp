// Name-list requests from several host threads at once, in every mode, beside the
// exported queries and the release of the application reference, while the refresh
// workers are parked in slow back-end libraries, the host now and then fails a call and,
// halfway, the lab gains a logical name, a device and a VISA name. Bounded in requests
// and in time: a hang ends the program with a message.
#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/NaturalOrder.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/CatalogueSupport.h"
#include "tests/support/StartLine.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRequesters = 4;
constexpr int kRequestsPerThread = 120;
constexpr int kQueryRounds = 80;
constexpr int kReleaseRounds = 80;
constexpr int32_t kModes[] = {0, 1, 2, 3, -1};
constexpr uint32_t kSessionStatus = 42;  // what the failing open-session query answers
const std::set<uint32_t> kAllowedStatuses = {0, 2, 5, 6, 7, kSessionStatus};
constexpr auto kHangLimit = std::chrono::seconds(30);
constexpr auto kParkedFor = std::chrono::milliseconds(50);

// Where the workers are parked in turn: the modular-instrument enumeration and the VISA
// walk. Host threads' queries that reach these gates wait there too.
const char* const kSlowCalls[] = {"zoModInst_GetInstalledDeviceAttributeViString",
                                  "IviIni_GetNumberOfVisaNames"};

// Counts finished requests, so that a parked worker stays parked while requests go by.
class Progress {
 public:
  void Advance() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++done_;
    }
    changed_.notify_all();
  }
  // Waits until `more` requests have finished from now, or `timeout`.
  void WaitForMore(int more, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    const int target = done_ + more;
    changed_.wait_for(hold, timeout, [&] { return done_ >= target; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int done_ = 0;
};

using testing_support::StartLine;

// What one requesting thread saw; read by the test thread after the thread has ended.
struct Tally {
  std::atomic<int> made{0};  // requests made so far; read while the thread runs
  std::vector<std::string> problems;
  int answered = 0;   // status 0
  int searching = 0;  // answers with the searching row: a refresh was running
};

// What every answer of 0 must show of the lab below, whatever the interleaving. The
// logical names are always there once the first request has run (a rebuild publishes a
// whole list); the device rows and the VISA names come whole or not at all, the
// devices while their refresh is not running, the VISA names while no refresh runs (or
// always in mode 2 once read); the session on a VISA name is a VISA row while the VISA
// catalogue can be read at the merge, else a row among the names. With the type class
// "IviDmm" (narrowed) only the logical names of that class and the sessions on them
// pass, besides the sessions on names of no source.
// What the lab gains halfway through: a logical name of the narrowed class, a device and
// a VISA name, each at the end of its source's list, so that a walk under way reads the
// list before or after the change, never half of it.
constexpr char kAddedName[] = "DMM3";
constexpr char kAddedDevice[] = "PXI1Slot3";
constexpr char kAddedVisaName[] = "ASRL1::INSTR";
const std::vector<std::string> kDevices = {"PXI1Slot2", "PXI1Slot10"};
const std::vector<std::string> kVisaNames = {"GPIB0::10::INSTR", "GPIB0::2::INSTR"};

void GrowTheLab(standin_backends::Scenario& lab) {
  lab.logicalNames.push_back({.name = kAddedName, .vi = "vi3", .driver = "acmeDmm",
                              .driverClass = "IviDmm", .prefix = "acme5"});
  lab.devices.push_back({.name = {.text = kAddedDevice}, .deviceClass = {.text = "DMM"},
                         .prefix = {.text = "zoDmm"}});
  lab.visaNames.push_back(kAddedVisaName);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// How many of `names` were seen; "" when that is none or all of them, else what is wrong.
std::string WholeOrNone(const std::set<std::string>& seen, const std::vector<std::string>& names,
                        const char* what) {
  size_t found = 0;
  for (const std::string& name : names) found += seen.count(name);
  return found == 0 || found == names.size() ? "" : std::string(what) + " half listed";
}

// Rows of one group, checked: known names with the right open marks, each once (also
// ignoring case), in natural order. Returns what is wrong, or "".
std::string CheckGroup(const std::vector<std::string>& rows, bool visaGroup, bool narrowed,
                       std::set<std::string>* seen) {
  std::set<std::string> allowed = visaGroup ? std::set<std::string>{"GPIB0::10::INSTR",
                                                                    "GPIB0::2::INSTR",
                                                                    kAddedVisaName,
                                                                    "myGpib [open]"}
                                            : std::set<std::string>{"Bench [open]",
                                                                    "dmm2 [open]", "DMM10",
                                                                    kAddedName,
                                                                    "myGpib [open]"};
  if (!visaGroup && !narrowed) {
    allowed.insert({"Scope1", "PXI1Slot2", "PXI1Slot10", kAddedDevice});
  }
  std::set<std::string> names;  // this group's names, lowered
  std::string previous;
  for (const std::string& row : rows) {
    if (!allowed.contains(row)) return "unexpected row '" + row + "'";
    if (!seen->insert(row).second) return "row '" + row + "' twice";
    const std::string name = row.substr(0, row.find(" ["));
    if (!names.insert(Lowered(name)).second) return "'" + name + "' twice ignoring case";
    if (!previous.empty() && catalogue::NaturalCompare(previous.c_str(), name.c_str()) >= 0) {
      return "'" + previous + "' before '" + name + "'";
    }
    previous = name;
  }
  return "";
}

// Everything wrong with the rows of an answer of 0, or "".
std::string CheckRows(const std::vector<std::string>& rows, bool narrowed) {
  if (rows.size() < 2 || rows[rows.size() - 2] != "#3" || rows.back() != "#2") {
    return "no closing rows";
  }
  // Names, a separator, VISA names, a separator, then the searching row when present.
  std::vector<std::vector<std::string>> groups(1);
  bool searching = false;
  size_t k = 0;
  for (; k + 2 < rows.size(); ++k) {
    const std::string& row = rows[k];
    if (row == "#-1" || row == "#6") {
      groups.emplace_back();
    } else if (row.ends_with("#7")) {
      searching = true;
    } else if (!searching) {
      groups.back().push_back(row);
    } else {
      return "a row after the searching row: '" + row + "'";
    }
  }
  while (!groups.empty() && groups.back().empty()) groups.pop_back();
  if (groups.size() > 2) return "more than two groups";
  // The names are never empty here (the logical names are always listed), so the first
  // group is theirs.
  const std::vector<std::string> names = groups.empty() ? std::vector<std::string>{} : groups[0];
  const std::vector<std::string> visa = groups.size() == 2 ? groups[1] : std::vector<std::string>{};
  std::set<std::string> seen;
  if (std::string wrong = CheckGroup(names, false, narrowed, &seen); !wrong.empty()) return wrong;
  if (std::string wrong = CheckGroup(visa, true, narrowed, &seen); !wrong.empty()) return wrong;
  for (const char* required : {"Bench [open]", "dmm2 [open]", "DMM10", "myGpib [open]"}) {
    if (!seen.contains(required)) return std::string("no '") + required + "'";
  }
  if (!narrowed && !seen.contains("Scope1")) return "no 'Scope1'";
  // Each list whole, before the lab grew or after.
  if (std::string wrong = WholeOrNone(seen, kDevices, "the devices"); !wrong.empty()) return wrong;
  if (seen.contains(kAddedDevice) && !seen.contains(kDevices[0])) return "the devices half listed";
  if (std::string wrong = WholeOrNone(seen, kVisaNames, "the VISA names"); !wrong.empty()) {
    return wrong;
  }
  const bool visaNames = seen.contains(kVisaNames[0]);
  if (seen.contains(kAddedVisaName) && !visaNames) return "the VISA names half listed";
  if (searching && visaNames) return "VISA names beside the searching row";
  return "";
}

// Checks one answer as the host would read it, then gives the array back as the host
// does. Every array is the host's once stored, whatever the status.
void Inspect(uint32_t status, KdRawHandle array, int32_t mode, bool narrowed, Tally* tally) {
  const std::string where = "mode " + std::to_string(mode) + " status " + std::to_string(status);
  if (!kAllowedStatuses.contains(status)) tally->problems.push_back(where + ": not allowed");
  if (array == nullptr) {
    if (status == 0) tally->problems.push_back(where + ": no array");
    return;
  }
  if (status != 0 && status != 6 && status != 7) {
    tally->problems.push_back(where + ": wrote the result");
  }
  const hostbind::HostHandle handle{array};
  const standin::ArrayView view = standin::ReadArray(handle);
  if (!view.exists) {
    tally->problems.push_back(where + ": result is no live array");
    return;
  }
  if (status != 0) {
    if (view.count != 0) tally->problems.push_back(where + ": failed array has rows");
  } else if (view.count < 2 || static_cast<size_t>(view.count) > view.slotCapacity ||
             view.rows.size() != static_cast<size_t>(view.count)) {
    tally->problems.push_back(where + ": count " + std::to_string(view.count) + " of " +
                              std::to_string(view.slotCapacity) + " slots");
  } else {
    ++tally->answered;
    std::vector<std::string> rows;
    for (const auto& row : view.rows) rows.push_back(harness::Describe(row));
    if (std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
          return row.ends_with("#7");
        }) != rows.end()) {
      ++tally->searching;
    }
    if (const std::string wrong = CheckRows(rows, narrowed); !wrong.empty()) {
      std::string shown;
      for (const auto& row : rows) shown += " | " + row;
      tally->problems.push_back(where + (narrowed ? " narrowed" : "") + ": " + wrong + ";" + shown);
    }
  }
  standin::ReleaseAsHost(handle);
}

struct Control {
  hostbind::VariantRef attributes;
  bool narrowed;
};

// Returns the status.
uint32_t Request(int32_t mode, const Control& control, Tally* tally) {
  KdRawHandle array = nullptr;
  ++tally->made;
  const uint32_t status = GetIOControlNames(harness::kApplication, harness::kIvi, nullptr,
                                            &array, control.attributes.value, mode);
  Inspect(status, array, mode, control.narrowed, tally);
  return status;
}

// The exported queries as a host program calls them, each with its own handle or list.
// A device read either reads the device through an open session or finds none open
// (closed by a release in between); it never fails on a session replaced under it.
void QueryRound(std::vector<std::string>* problems) {
  int32_t count = 0;
  IviIni_GetNumberOfModularInstruments(nullptr, &count);
  IviConfigHandle handle = nullptr;
  if (IviIni_OpenIniFile(nullptr, &handle) == 0) IviIni_CloseIniFile(handle, 0);
  char first[256] = {};
  uint32_t list = 0;
  {
    // One that begins while a release's clean-up is under way goes ahead by design (it
    // cannot wait, and the clean-up cannot wait for it): the two may meet, which is not
    // the system's fault. A clean-up asked for after it began waits for its end.
    const standin_backends::ProgramVisaCalls program;
    if (IviIni_GetNumberOfVisaNames(&count, first, &list) == 0) IviIni_CloseVisaNameList(list);
  }
  char name[256] = {};
  const int32_t status = IviIni_GetModularInstrumentName(nullptr, 1, name);  // opens one
  if ((status != 0 || std::string(name) != "PXI1Slot10") && status != standin_backends::kBadSession) {
    problems->push_back("device read " + std::to_string(status) + " '" + name + "'");
  }
}

// A failure the host injects now and then: a failing open-session query (passed on),
// a failing allocation (6), a failing name write (7; where the build goes on without
// it, at the searching row, that row is still marked, so every row of an answer of 0
// stays named or marked).
void InjectHostFailure(int cycle) {
  switch (cycle % 4) {
    case 1: standin::FailCall("GetIOControlOpenSessionsEx", kSessionStatus, 2); break;
    case 2: standin::FailAllocation(3); break;
    case 3: standin::FailCall("KdVariantPStrSetStringAttr", 9, 4); break;
    default: break;
  }
}

TEST(RequestConcurrency, RequestsQueriesAndReleasesAtOnceStayWellFormed) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab = harness::SampleLab();
  lab.devices.push_back({.name = {.text = "PXI1Slot10"}, .deviceClass = {.text = "DMM"},
                         .prefix = {.text = "zoDmm"}});
  // Mode 0 finds a change everywhere, so that it starts refreshes as mode 1 does.
  lab.configurationChanged = 1;
  lab.configurationCurrent = 0;
  lab.visaRefreshNeeded = 1;
  standin_backends::SetScenario(lab);
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"},
                            {.name = "myGpib", .baseName = "GPIB0::2::INSTR"}});
  const Control controls[] = {{standin::MakeControlAttributes(0x3000, std::nullopt), false},
                              {standin::MakeControlAttributes(0x3000, "IviDmm"), true}};

  Progress progress;
  std::atomic<int> requestersLeft{kRequesters};
  std::vector<Tally> tallies(kRequesters);
  std::vector<int32_t> releaseStatuses;
  std::vector<std::string> queryProblems;
  StartLine start;
  std::vector<std::future<void>> threads;
  for (int t = 0; t < kRequesters; ++t) {
    threads.push_back(std::async(std::launch::async, [&, t] {
      const Control& control = controls[t % std::size(controls)];
      start.Wait();
      // All at once into the warm-up, then all at once out of it.
      Request(t, control, &tallies[t]);
      harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); });
      // Past the warm-up, the others answer 2 until the first request has rebuilt.
      harness::WaitFor([&] { return Request(0, control, &tallies[t]) != 2; });
      for (int i = 0; i < kRequestsPerThread; ++i) {
        if (t == 0 && i == kRequestsPerThread / 2) standin_backends::ChangeScenario(GrowTheLab);
        Request(kModes[(i + t) % std::size(kModes)], control, &tallies[t]);
        progress.Advance();
      }
      --requestersLeft;
    }));
  }
  threads.push_back(std::async(std::launch::async, [&] {
    start.Wait();
    for (int i = 0; i < kQueryRounds && requestersLeft > 0; ++i) QueryRound(&queryProblems);
  }));
  threads.push_back(std::async(std::launch::async, [&] {
    start.Wait();
    for (int i = 0; i < kReleaseRounds && requestersLeft > 0; ++i) {
      releaseStatuses.push_back(ReleasingAppRef());
      progress.WaitForMore(2, kParkedFor);
    }
  }));

  start.Open();

  // This thread parks the workers: one slow call at a time is held while requests go by.
  const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
  for (int cycle = 0; requestersLeft > 0 && std::chrono::steady_clock::now() < giveUp; ++cycle) {
    const char* slow = kSlowCalls[cycle % std::size(kSlowCalls)];
    standin_backends::Hold(slow);
    if (standin_backends::WaitUntilHeld(slow, 1, kParkedFor)) progress.WaitForMore(kRequesters, kParkedFor);
    standin_backends::Release(slow);
    InjectHostFailure(cycle);
    testing_clock::AdvanceCalendarSeconds(21);  // the modular refresh may start again
    progress.WaitForMore(1, kParkedFor);
  }
  for (size_t t = 0; t < threads.size(); ++t) {
    if (threads[t].wait_until(giveUp) != std::future_status::ready) {
      // The threads cannot be joined: say where they are and end.
      std::fprintf(stderr, "hang: thread %zu did not finish; requests made:", t);
      for (const Tally& tally : tallies) std::fprintf(stderr, " %d", tally.made.load());
      std::fprintf(stderr, "; back-end calls in progress:\n");
      for (const standin_backends::Call& call : standin_backends::Calls()) {
        if (!call.result) std::fprintf(stderr, "  %s\n", call.entryPoint.c_str());
      }
      std::fflush(nullptr);
      std::_Exit(4);
    }
  }
  ASSERT_TRUE(harness::WaitForIdleTasks());

  for (int t = 0; t < kRequesters; ++t) {
    SCOPED_TRACE("requester " + std::to_string(t));
    EXPECT_TRUE(tallies[t].problems.empty()) << ::testing::PrintToString(tallies[t].problems);
    EXPECT_GT(tallies[t].answered, 0);
  }
  int searching = 0;
  for (const Tally& tally : tallies) searching += tally.searching;
  EXPECT_GT(searching, 0) << "no request met a running refresh";
  for (int32_t status : releaseStatuses) EXPECT_EQ(status, 0);
  EXPECT_TRUE(queryProblems.empty()) << ::testing::PrintToString(queryProblems);

  // Settled: one more answer, well formed, and then nothing of the host's is left. Each
  // injected failure strikes once; those still pending strike the first few requests.
  Tally last;
  for (int attempt = 0; attempt < 8 && last.answered == 0; ++attempt) {
    Request(2, controls[0], &last);
  }
  EXPECT_EQ(last.answered, 1);
  EXPECT_TRUE(last.problems.empty()) << ::testing::PrintToString(last.problems);
  EXPECT_EQ(standin::FaultReport(), "") << "a handle released twice or not ours";
  EXPECT_TRUE(standin::LiveHandles().empty()) << standin::LiveHandles().size() << " leaked";

  // Every session closed once, and the one stored (if any) still open.
  for (const standin_backends::Call& close : standin_backends::Calls("zoModInst_CloseInstalledDevicesSession")) {
    EXPECT_NE(close.result, standin_backends::kBadSession) << "session closed twice";
  }
  EXPECT_EQ(standin_backends::CallFaults(), std::vector<std::string>{}) << "closed under a call";
  const uint32_t stored = backend::CurrentModularSession();
  EXPECT_EQ(standin_backends::OpenSessions(), stored == 0 ? std::vector<uint32_t>{}
                                               : std::vector<uint32_t>{stored});
  EXPECT_EQ(standin_backends::LoadCount(standin_backends::Library::Configuration), 1);
  // No device was ever catalogued from a reading on a session closed under the walk.
  for (const catalogue::NameEntry& device :
       catalogue_test::Entries(catalogue::ModularInstrumentCatalogue())) {
    EXPECT_TRUE(device.name == "PXI1Slot2" || device.name == "PXI1Slot10" ||
                device.name == kAddedDevice)
        << device.name;
  }

  // What the lab gained shows within two requests: one that starts the refreshes the
  // changed lab calls for, then, once they are idle, one that shows the lists as they
  // stand. Before them: the 20 seconds that the modular refresh waits for, as in every
  // cycle above; a program's device query, as a release leaves no session for the
  // modular refresh until something opens one; and the host's failure rules still
  // pending dropped with the rest of the host's state.
  testing_clock::AdvanceCalendarSeconds(21);
  char device[256] = {};
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, device), 0);  // opens one if none
  standin::Reset();
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"},
                            {.name = "myGpib", .baseName = "GPIB0::2::INSTR"}});
  const Control control{standin::MakeControlAttributes(0x3000, std::nullopt), false};
  Tally after;
  Request(0, control, &after);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  const harness::Answer shown = harness::Ask(2, control.attributes);
  EXPECT_EQ(shown.status, 0u);
  for (const char* added : {kAddedName, kAddedDevice, kAddedVisaName}) {
    EXPECT_EQ(std::count(shown.rows.begin(), shown.rows.end(), added), 1)
        << added << " is missing: " << ::testing::PrintToString(shown.rows);
  }
  Inspect(shown.status, shown.array, 2, false, &after);
  EXPECT_TRUE(after.problems.empty()) << ::testing::PrintToString(after.problems);
}

}  // namespace
