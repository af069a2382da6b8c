// The trace's events under the stand-in host and back-ends, read back from the file by
// their fields: requests, refresh tasks, library bindings, releases and host modules;
// and the trace left off, pointed where nothing can be written, and sent to the
// debugger. The variable is read once per process, so each TEST sets it first thing.
#include "catalogue/BackgroundTask.h"
#include "platform/Platform.h"
#include "tests/diagnostics/TraceFile.h"
#include "tools/backends/StandInHub.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/Scratch.h"
#include "tests/support/StartLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using harness::Ask;
using tracefile::TraceLine;
using Rows = std::vector<std::string>;

// Holding this call stops a device refresh before it has closed the old session, so its run stays
// under way with nothing new in the catalogue.
constexpr char kFirstModularCall[] = "zoModInst_CloseInstalledDevicesSession";

using harness::SmallLab;

// A failed ASSERT here returns from this helper alone: the failure is recorded, but the calling
// test carries on without a selected folder. Call it before the first request, because the warm-up
// that follows binds whatever is selected by then.
void StartLab(const char* folder = standin_backends::kFullBackends) {
  ASSERT_TRUE(standin_backends::SelectBackends(folder));
  standin_backends::SetScenario(SmallLab());
  standin::SetOpenSessions({{.name = "Bench", .baseName = "Dmm1"}});
}

// A fresh trace file for this test, with the variable pointing at it.
std::string TraceToScratchFile() {
  const std::string path = tracefile::ScratchPath();
  tracefile::SetVariable(path);
  return path;
}

// Every line of the file, each one checked to be well formed.
std::vector<TraceLine> ReadWholeLines(const std::string& path) {
  // Workers may still be writing their last lines, such as a task-end, so the file is read once
  // they are idle.
  EXPECT_TRUE(harness::WaitForIdleTasks());
  std::vector<TraceLine> lines = tracefile::ReadLines(path);
  for (const TraceLine& line : lines) EXPECT_EQ(line.problem, "") << line.raw;
  // The file is gone after this, so a test reads it once and picks its events out of the returned
  // lines.
  tracefile::Remove(path);
  return lines;
}

std::string BaseName(const std::string& path) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so a bare "stalwen.dll"
  // comes back whole.
  return path.substr(path.find_last_of("\\/") + 1);
}

// The library's file as the platform names it: "stalwen.dll", natively "stalwen.so".
std::string NativeFile(const std::string& windowsName) {
#if defined(_WIN32)
  return windowsName;
#else
  // Cuts four characters for the extension, so the name has to end in one of that length:
  // "zoModInst_64.dll" has 16, keeps its first 12 and becomes "zoModInst_64.so".
  return windowsName.substr(0, windowsName.size() - 4) + ".so";
#endif
}

// Keys in neither list are not looked at, so a line may carry further fields without failing.
// Absence is asked through Has rather than by comparing with empty text.
void ExpectFields(const TraceLine& line, const std::map<std::string, std::string>& expected,
                  const std::vector<std::string>& absent = {}) {
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(line.Field(key), value) << key << " in: " << line.raw;
  }
  for (const std::string& key : absent) EXPECT_FALSE(line.Has(key)) << key << " in: " << line.raw;
}

const std::vector<std::string> kStages = {"refresh", "merge", "order", "assembly"};

// The stage times are there, and together no longer than the whole request.
void ExpectStageTimes(const TraceLine& line) {
  double stages = 0;
  for (const std::string& stage : kStages) {
    // A missing stage ends the helper here, so no sum is compared for an incomplete line.
    ASSERT_TRUE(line.Has(stage)) << stage << " in: " << line.raw;
    EXPECT_GE(line.Milliseconds(stage), 0.0) << line.raw;
    stages += line.Milliseconds(stage);
  }
  // The 0.005 ms is slack for the comparison: against ms=12.000 a sum of 12.004 passes and one of
  // 12.006 fails.
  EXPECT_LE(stages, line.Milliseconds("ms") + 0.005) << line.raw;
}

TEST(TraceRequest, LinesCarryTheModesTheAnswerTheGroupsAndTheStageTimes) {
  const std::string path = TraceToScratchFile();
  StartLab();
  // This request meets an unfinished warm-up and gets status 2. The test starts no task itself;
  // the warm-up awaited next is the one set going by this request.
  ASSERT_EQ(Ask(0).status, 2u);
  ASSERT_TRUE(harness::WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  // The first request after the warm-up answers while the device refresh is held, so
  // that it waits its 100 ms and shows the searching row.
  standin_backends::Hold(kFirstModularCall);
  // Neither the device nor the VISA resource is listed yet, as the refresh is stuck at the gate;
  // the session and its logical name do not depend on it.
  EXPECT_EQ(Ask(2).rows, (Rows{"Bench [open]", "Dmm1", "#6", "<Searching for more>#7", "#-1",
                               "#3", "#2"}));
  // Proves that the refresh really reached the gate, so the searching row above came from a run
  // still under way. The release has to follow before waiting for idle tasks.
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kFirstModularCall));
  standin_backends::Release(kFirstModularCall);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  // The refresh has finished by now, so this answer has the device and the VISA resource and no
  // searching row.
  EXPECT_EQ(Ask(2).status, 0u);
  EXPECT_EQ(Ask(7).status, 5u);

  const std::vector<TraceLine> requests = tracefile::Events(ReadWholeLines(path), "request");
  ASSERT_EQ(requests.size(), 4u);
  // A request turned away during the warm-up is still traced, but with no counts and no stage
  // times, since it never got that far.
  ExpectFields(requests[0], {{"mode", "0"}, {"status", "2"}},
               {"run", "logical", "sessions", "refresh"});
  // The field mode is what the caller asked for and run is how it was carried out: the first mode
  // 2 request after the warm-up runs as 1, a full refresh, and the next one runs as 2. The names
  // count covers Bench and Dmm1 but not the searching row.
  ExpectFields(requests[1], {{"mode", "2"}, {"run", "1"}, {"status", "0"}, {"logical", "1"},
                             {"modular", "0"}, {"visa", "0"}, {"searching", "yes"},
                             {"sessions", "1"}, {"names", "2"}, {"resources", "0"}});
  ExpectStageTimes(requests[1]);
  // The bound sits below the 100 ms wait, which leaves room for a timer that fires a little early.
  EXPECT_GE(requests[1].Milliseconds("refresh"), 90.0) << "the wait for the devices";
  // With the refresh complete, PXI1Slot2 raises names from 2 to 3, and the one VISA resource
  // raises resources from 0 to 1.
  ExpectFields(requests[2], {{"mode", "2"}, {"run", "2"}, {"status", "0"}, {"logical", "1"},
                             {"modular", "1"}, {"visa", "1"}, {"searching", "no"},
                             {"sessions", "1"}, {"names", "3"}, {"resources", "1"}});
  ExpectStageTimes(requests[2]);
  // An unknown mode is echoed unchanged in run and refused with status 5 before any stage is
  // timed.
  ExpectFields(requests[3], {{"mode", "7"}, {"run", "7"}, {"status", "5"}},
               {"logical", "sessions", "refresh"});

  double last = 0;
  for (const TraceLine& line : requests) {
    EXPECT_EQ(line.Number("pid"), platform::CurrentProcessId());
    // Request lines are written on the thread that asked, unlike the task lines, which come from a
    // worker.
    EXPECT_EQ(line.Number("tid"), platform::CurrentThreadId());
    EXPECT_GE(line.Milliseconds("t"), last) << line.raw;
    last = line.Milliseconds("t");
  }
}

TEST(TraceRequest, TheHostModuleIsShownOnceForAllHostCalls) {
  const std::string path = TraceToScratchFile();
  StartLab();
  harness::AskPastWarmUp(0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  Ask(0);
  Ask(2);

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  const std::vector<TraceLine> hosts = tracefile::Events(lines, "host");
  ASSERT_EQ(hosts.size(), 1u);
  // rfind with position 0 can match at the front alone, so this is a starts-with test that leaves
  // the platform's file extension open.
  EXPECT_EQ(BaseName(hosts[0].Field("path")).rfind("diagnostics_event_tests", 0), 0u)
      << hosts[0].raw;
  EXPECT_TRUE(hosts[0].Has("version"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].event, "host") << "the control-type comparison comes first";
}

TEST(TraceStart, TheFirstLineNamesThePluginTheProgramAndTheDate) {
  const std::string path = TraceToScratchFile();
  StartLab();
  harness::AskPastWarmUp(0);

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(tracefile::Events(lines, "start").size(), 1u);
  const TraceLine& start = lines.front();
  ASSERT_EQ(start.event, "start") << start.raw;
  // Here the plug-in's code is linked into the test program, so both name it.
  EXPECT_EQ(BaseName(start.Field("plugin")).rfind("diagnostics_event_tests", 0), 0u) << start.raw;
  EXPECT_EQ(start.Field("program"), start.Field("plugin")) << start.raw;
  EXPECT_TRUE(start.Has("version")) << start.raw;
  const std::string date = start.Field("date");
  ASSERT_EQ(date.size(), 10u) << start.raw;
  // Joins the characters at positions 4 and 7, which are both hyphens in a date such as
  // 2031-05-09. The size check above keeps substr within the text.
  EXPECT_EQ(date.substr(4, 1) + date.substr(7, 1), "--") << date;
  const std::string offset = start.Field("utc");
  ASSERT_EQ(offset.size(), 6u) << start.raw;
  EXPECT_NE(std::string("+-").find(offset[0]), std::string::npos) << offset;
  for (const TraceLine& line : lines) EXPECT_TRUE(line.Has("at")) << line.raw;
}

TEST(TraceWarmUp, EachStepIsNamedAndTimedWhereItHappens) {
  const std::string path = TraceToScratchFile();
  StartLab();
  harness::AskPastWarmUp(0);

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  // The warm-up's lines in order, each with its time: binds, the session open made by
  // the modular binder straight after its bind line, and the store's open.
  std::vector<std::string> steps;
  // Lines of other events, such as requests and task starts, are skipped, so the list holds the
  // binding and opening steps in file order.
  for (const TraceLine& line : lines) {
    if (line.event == "bind") {
      steps.push_back("bind " + BaseName(line.Field("library")));
      EXPECT_TRUE(line.Has("version")) << line.raw;
    } else if (line.event == "step") {
      steps.push_back(line.Field("name"));
      EXPECT_EQ(line.Field("status"), "0") << line.raw;
    } else {
      continue;
    }
    EXPECT_GE(line.Milliseconds("ms"), 0.0) << line.raw;
  }
  // The session-open between two binds shows that the modular binder opens its session at once,
  // while the store waits until all three libraries are bound.
  EXPECT_EQ(steps, (std::vector<std::string>{"bind stalwen.dll", "bind zoModInst_64.dll",
                                             "session-open", "bind stalwen_visa.dll",
                                             "store-open"}));
  const std::vector<TraceLine> opens = tracefile::Events(lines, "step");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].Field("session").substr(0, 2), "0x") << opens[0].raw;
}

// Each task's runs, in order: start and end on one worker thread, never the caller's.
std::vector<std::pair<TraceLine, TraceLine>> Runs(const std::vector<TraceLine>& lines,
                                                  const std::string& task) {
  std::vector<std::pair<TraceLine, TraceLine>> runs;
  for (const TraceLine& line : lines) {
    if (line.Field("name") != task) continue;
    if (line.event == "task-start") {
      // The empty second line marks a run that has not ended; its raw text is filled in when the
      // matching task-end arrives.
      runs.push_back({line, {}});
    } else if (line.event == "task-end") {
      // Fails when no run has started or when the latest one already has its end, so two ends in a
      // row are caught as well.
      EXPECT_FALSE(runs.empty() || !runs.back().second.raw.empty())
          << "an end without its start: " << line.raw;
      if (!runs.empty()) runs.back().second = line;
    }
  }
  for (const auto& [start, end] : runs) {
    EXPECT_EQ(end.Field("tid"), start.Field("tid")) << end.raw;
    EXPECT_NE(start.Number("tid"), platform::CurrentThreadId()) << start.raw;
    EXPECT_GE(end.Milliseconds("ms"), 0.0) << end.raw;
  }
  return runs;
}

TEST(TraceTask, EachRunShowsItsStartEndStatusAndEntries) {
  const std::string path = TraceToScratchFile();
  StartLab();
  harness::AskPastWarmUp(0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  // The second full refresh: a device more, but the old session will not close; the
  // VISA walk fails at its first call. Both catalogues keep what they had.
  constexpr int32_t kCloseFails = static_cast<int32_t>(0xBFFA4020u);
  constexpr int32_t kWalkFails = static_cast<int32_t>(0xBFFA4021u);
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) {
    // The extra device is the evidence: had the failed run replaced the catalogue, its end line
    // would show 2 entries instead of 1.
    lab.devices.push_back(lab.devices.front());
    lab.closeSessionStatus = kCloseFails;
    lab.firstVisaStatus = kWalkFails;
  });
  // Mode 1 forces the second refresh. Both back-ends fail in it, yet the request itself answers 0,
  // because the kept entries can still be served.
  EXPECT_EQ(Ask(1).status, 0u);

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  const auto warmUp = Runs(lines, "warm-up");
  ASSERT_EQ(warmUp.size(), 1u);
  // The warm-up fills no catalogue, so its end line has a status but no entries field.
  ExpectFields(warmUp[0].second, {{"status", "0"}}, {"entries"});

  const auto modular = Runs(lines, "modular-instruments");
  ASSERT_EQ(modular.size(), 2u);
  ExpectFields(modular[0].second, {{"status", "0"}, {"entries", "1"}});
  // The entries field tells what the catalogue holds after the run, so a failed run still shows
  // the 1 kept from before.
  ExpectFields(modular[1].second, {{"status", "0xBFFA4020"}, {"entries", "1"}});

  const auto visa = Runs(lines, "visa");
  ASSERT_EQ(visa.size(), 2u);
  ExpectFields(visa[0].second, {{"status", "0"}, {"entries", "1"}});
  ExpectFields(visa[1].second, {{"status", "0xBFFA4021"}, {"entries", "1"}});
}

TEST(TraceBinding, LibrariesThatCannotBeLoadedShowTheLoadError) {
  const std::string path = TraceToScratchFile();
  // No stand-ins selected: no back-end library is installed.
  standin_backends::SetScenario(SmallLab());
  harness::AskPastWarmUp(0);

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  // Without its library the warm-up opens no store and no session.
  EXPECT_TRUE(tracefile::Events(lines, "step").empty());
  const std::vector<TraceLine> binds = tracefile::Events(lines, "bind");
  std::set<std::string> libraries;
  for (const TraceLine& line : binds) {
    libraries.insert(line.Field("library"));
#if defined(_WIN32)
    ExpectFields(line, {{"error", "126"}}, {"path", "missing"});  // ERROR_MOD_NOT_FOUND
#else
    // The native loader's errno is not to be relied on (the sanitizers' own dlopen
    // loses it); a code is there all the same.
    EXPECT_NE(line.Number("error"), 0) << line.raw;
    ExpectFields(line, {}, {"path", "missing"});
#endif
  }
  EXPECT_EQ(libraries,
            (std::set<std::string>{"stalwen.dll", "stalwen_visa.dll", "zoModInst_64.dll"}));
}

// A file of the library's name that the search finds but cannot load (not a library,
// or one of the other bitness): the line names that file beside the load's error.
TEST(TraceBinding, AFileFoundThatCannotBeLoadedShowsItsPathAndTheLoadError) {
  const std::string path = TraceToScratchFile();
  const std::filesystem::path folder = scratch::FreshFolder("no_library");
  const std::filesystem::path file = folder / NativeFile("stalwen.dll");
  std::ofstream(file) << "not a library";
  scratch::SetEnvironment("PATH", folder.string().c_str());
  standin_backends::SetScenario(SmallLab());
  harness::AskPastWarmUp(0);

  size_t found = 0;
  for (const TraceLine& line : tracefile::Events(ReadWholeLines(path), "bind")) {
    if (BaseName(line.Field("library")) != "stalwen.dll") continue;
    ++found;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(line.Field("path"), file, error)) << line.raw;
    EXPECT_NE(line.Number("error"), 0) << line.raw;
  }
  EXPECT_GT(found, 0u);
}

TEST(TraceBinding, ALoadedLibraryShowsItsPathOrItsFirstMissingEntryPoint) {
  const std::string path = TraceToScratchFile();
  const std::string folder = standin_backends::LackingFolder("IviIni_GetDriverPrefix");
  // The folder stays in a named string because it is needed again below to check the traced paths.
  StartLab(folder.c_str());
  harness::AskPastWarmUp(0);

  const std::vector<TraceLine> binds = tracefile::Events(ReadWholeLines(path), "bind");
  struct Case {
    std::string library;
    std::string missing;  // empty: bound
  };
  const Case cases[] = {
      {"stalwen.dll", "IviIni_GetDriverPrefix"},  // the last of its list
      {"stalwen_visa.dll", ""},
      {"zoModInst_64.dll", ""},
  };
  for (const Case& c : cases) {
    const std::string file = NativeFile(c.library);
    std::vector<TraceLine> found;
    for (const TraceLine& line : binds) {
      // The library field may hold the Windows name or the native file name, so either spelling is
      // accepted.
      if (line.Field("library") == c.library || line.Field("library") == file) {
        found.push_back(line);
      }
    }
    ASSERT_EQ(found.size(), 1u) << "row " << c.library;
    const std::string where = found[0].Field("path");
    EXPECT_EQ(BaseName(where), file) << "row " << c.library << ": " << found[0].raw;
    EXPECT_TRUE(std::filesystem::path(where).is_absolute()) << found[0].raw;
    EXPECT_NE(where.find(folder), std::string::npos) << found[0].raw;
    // The library that lacks an entry point was itself loaded, which is why it has a path as well
    // as a missing name, and no load error.
    EXPECT_EQ(found[0].Field("missing"), c.missing) << "row " << c.library;
    EXPECT_FALSE(found[0].Has("error")) << found[0].raw;
  }
}

TEST(TraceRelease, ShowsWhatWasOpenAndHowTheCleanUpAnswered) {
  const std::string path = TraceToScratchFile();
  StartLab();
  harness::AskPastWarmUp(0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
  // Taken before the release, which closes the session, so that its number can be compared with
  // the traced one.
  const std::vector<uint32_t> sessions = standin_backends::OpenSessions();
  ASSERT_EQ(sessions.size(), 1u);
  constexpr int32_t kCleanupFails = static_cast<int32_t>(0xBFFA4030u);
  EXPECT_EQ(ReleasingAppRef(), 0);
  standin_backends::ChangeScenario([](standin_backends::Scenario& lab) { lab.cleanupStatus = kCleanupFails; });
  // The second release finds nothing open but still calls the clean-up, and its failure becomes
  // the return value.
  EXPECT_EQ(ReleasingAppRef(), kCleanupFails);

  const std::vector<TraceLine> releases = tracefile::Events(ReadWholeLines(path), "release");
  ASSERT_EQ(releases.size(), 2u);
  // Room for "0x", eight hexadecimal digits and the terminating null: 2 + 8 + 1 = 11.
  char session[11];
  std::snprintf(session, sizeof session, "0x%08X", static_cast<unsigned>(sessions[0]));
  ExpectFields(releases[0], {{"configuration", "closed"}, {"session", session},
                             {"cleanup", "0"}, {"status", "0"}});
  // The same code appears in two forms: cleanup is hexadecimal, while status is the signed decimal
  // that the function returned, here -1074118608.
  ExpectFields(releases[1], {{"configuration", "none"}, {"session", "none"},
                             {"cleanup", "0xBFFA4030"},
                             {"status", std::to_string(kCleanupFails)}});
}

TEST(TraceRelease, WithoutTheVisaLibraryNoCleanUpIsCalled) {
  const std::string path = TraceToScratchFile();
  StartLab(standin_backends::kConfigurationOnly);
  harness::AskPastWarmUp(0);
  EXPECT_EQ(ReleasingAppRef(), 0);

  const std::vector<TraceLine> releases = tracefile::Events(ReadWholeLines(path), "release");
  ASSERT_EQ(releases.size(), 1u);
  // With the configuration library alone there is no modular session to close, and the clean-up
  // counts as unbound rather than failed, so the status stays 0.
  ExpectFields(releases[0], {{"configuration", "closed"}, {"session", "none"},
                             {"cleanup", "unbound"}, {"status", "0"}});
}

// Requests, refreshes, a failed binding (the VISA-name library lacks an entry point)
// and a release; the first time with the warm-up.
void RunEveryKindOfEvent() {
  // A second call in the same process skips the set-up, because the warm-up has already run and
  // bound its libraries.
  if (!catalogue::WarmUpTask().IsDone()) {
    StartLab(standin_backends::LackingFolder("IviIni_GetNumberOfVisaNames").c_str());
    EXPECT_EQ(harness::AskPastWarmUp(0).status, 0u);
    ASSERT_TRUE(harness::WaitForIdleTasks());
  }
  // Also holds on a second call, after the release below has closed the store and the session:
  // mode 1 refreshes again and gives the same rows. No VISA resource is listed, as that library
  // failed to bind.
  EXPECT_EQ(Ask(1).rows, (Rows{"Bench [open]", "Dmm1", "PXI1Slot2", "#-1", "#3", "#2"}));
  EXPECT_EQ(ReleasingAppRef(), 0);
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

TEST(TraceOff, NothingIsWrittenAndALaterSettingIsIgnored) {
  tracefile::UnsetVariable();
  RunEveryKindOfEvent();
  // Read once, at the first call: setting it now changes nothing.
  const std::string path = TraceToScratchFile();
  RunEveryKindOfEvent();
  EXPECT_TRUE(tracefile::WaitUntilWritten());
  EXPECT_FALSE(tracefile::Exists(path));
}

TEST(TraceOff, AnEmptyValueLeavesItOff) {
  tracefile::SetVariable("");
  RunEveryKindOfEvent();
  const std::string path = TraceToScratchFile();
  RunEveryKindOfEvent();
  EXPECT_TRUE(tracefile::WaitUntilWritten());
  EXPECT_FALSE(tracefile::Exists(path));
}

TEST(TraceUnwritable, AFolderThatDoesNotExistChangesNothing) {
  const std::string folder = tracefile::ScratchPath();
  tracefile::SetVariable((std::filesystem::path(folder) / "trace.txt").string());
  RunEveryKindOfEvent();
  EXPECT_TRUE(tracefile::WaitUntilWritten());
  EXPECT_FALSE(tracefile::Exists(folder));
}

TEST(TraceUnwritable, APathThatIsAFolderChangesNothing) {
  tracefile::SetVariable(tracefile::TemporaryFolder());
  // The expectations inside this call are the whole test: the answers have to be right although
  // the trace cannot open its target.
  RunEveryKindOfEvent();
}

TEST(TraceDebug, LinesGoToTheDebuggerOutput) {
  tracefile::SetVariable("Debug");
#if defined(_WIN32)
  // Under Wine the debugger's output is not to be had; the answers must still be right.
  RunEveryKindOfEvent();
#else
  testing::internal::CaptureStderr();
  RunEveryKindOfEvent();
  EXPECT_TRUE(tracefile::WaitUntilWritten());
  const std::string output = testing::internal::GetCapturedStderr();
  std::vector<TraceLine> lines;
  for (size_t start = 0; start < output.size();) {
    const size_t next = output.find('\n', start) + 1;
    if (next == 0) break;
    lines.push_back(tracefile::ParseLine(std::string_view(output).substr(start, next - start)));
    start = next;
  }
  for (const TraceLine& line : lines) EXPECT_EQ(line.problem, "") << line.raw;
  EXPECT_EQ(tracefile::Events(lines, "request").size(), 3u);
  EXPECT_EQ(tracefile::Events(lines, "release").size(), 1u);
#endif
  EXPECT_TRUE(tracefile::WaitUntilWritten());
  EXPECT_FALSE(tracefile::Exists("Debug"));
  EXPECT_FALSE(tracefile::Exists("debug"));
}

TEST(TraceThreads, ManyThreadsAtTheFirstUseWriteWholeLines) {
  const std::string path = TraceToScratchFile();
  StartLab();
  constexpr int kThreads = 6;
  constexpr int kRequests = 20;
  testing_support::StartLine start;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      // The threads gather here and are let go together, so that they compete for the trace's
      // first use, when the start and host lines are written.
      start.Wait();
      // Cycles through modes 0, 1 and 2. The answers are ignored, since some requests may still
      // meet the warm-up; they are traced all the same.
      for (int request = 0; request < kRequests; ++request) Ask(request % 3);
    });
  }
  start.Open();
  for (std::thread& thread : threads) thread.join();

  const std::vector<TraceLine> lines = ReadWholeLines(path);
  // 6 threads with 20 requests make 120 lines; a lost or torn line would lower the count or fail
  // the form check in the reader.
  EXPECT_EQ(tracefile::Events(lines, "request").size(), size_t{kThreads * kRequests});
  EXPECT_EQ(tracefile::Events(lines, "host").size(), 1u);
}

}  // namespace
