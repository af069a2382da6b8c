// The stand-in back-end hub: which stand-ins a program finds, and what they forward.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "tools/backends/StandInHub.h"

using standin_backends::Library;

namespace {

constexpr Library kLibraries[] = {Library::Configuration, Library::Visa,
                                  Library::Modular};

// The libraries are loaded the way the system loads them.
platform::Module Load(const char* name) { return platform::LoadLibraryBySearch(name); }

// The cast is unchecked: Function must match the export's real signature. A missing export comes
// back as a null pointer, so the tests assert on the result before they call it.
template <typename Function>
Function Export(platform::Module module, const char* name) {
  return reinterpret_cast<Function>(platform::FindExport(module, name));
}

}  // namespace

// Nothing is selected before the loads, so a library found here would have come from somewhere
// other than a selected folder.
TEST(StandInHub, WithNoFolderSelectedNoLibraryIsFound) {
  for (const Library library : kLibraries) {
    EXPECT_EQ(Load(standin_backends::FileName(library)), nullptr)
        << standin_backends::FileName(library);
  }
  // A folder that does not exist is refused at selection, which is why the other tests assert on
  // SelectBackends before they load anything.
  EXPECT_FALSE(standin_backends::SelectBackends("no_such_folder"));
}

TEST(StandInHub, SelectedFolderSuppliesTheLibrariesAndTheyAnswerThroughTheHub) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  for (const Library library : kLibraries) {
    const platform::Module module = Load(standin_backends::FileName(library));
    ASSERT_NE(module, nullptr) << standin_backends::FileName(library);
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(reinterpret_cast<HMODULE>(module), path, sizeof path);
    // The module's own path shows that the library came from the selected folder and not from
    // another place on the search path.
    EXPECT_NE(std::string(path).find("\\backends\\full\\"), std::string::npos) << path;
#endif
    EXPECT_EQ(standin_backends::LoadCount(library), 1);
  }
  standin_backends::Scenario scenario;
  // A status set only in the scenario shows, when the library's export returns it, that the answer
  // came from the hub.
  scenario.reloadStatus = 0x0E01;
  standin_backends::SetScenario(scenario);
  // The configuration library is already loaded by the loop above, so it is looked up here rather
  // than loaded again, and the single reference released at the end stays the only one.
  const auto reload = Export<int32_t (*)(void*)>(platform::LoadedModule("stalwen.dll"),
                                                 "IviIni_ReloadConfiguration");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload(reinterpret_cast<void*>(0x1234)), 0x0E01);
  const auto calls = standin_backends::Calls();
  // One entry in all: the loads and export lookups above are not logged as calls, and the argument
  // is recorded by its value, 0x1234.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, std::vector<uint64_t>{0x1234});
  EXPECT_EQ(calls[0].result, 0x0E01);

  // The one reference dropped is the loop's Load. With it gone the library is unloaded, so looking
  // it up by name finds nothing.
  EXPECT_EQ(standin_backends::ReleaseAllReferences(Library::Configuration), 1);
  EXPECT_EQ(standin_backends::UnloadCount(Library::Configuration), 1);
  EXPECT_EQ(platform::LoadedModule("stalwen.dll"), nullptr);
}

TEST(StandInHub, LackingFolderLacksExactlyThatName) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::LackingFolder("IviIni_GetDriverPrefix")));
  const platform::Module config = Load("stalwen.dll");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(platform::FindExport(config, "IviIni_GetDriverPrefix"), nullptr);
  // A neighbouring export of the same library is still there, so the null above means one missing
  // name and not a broken library.
  EXPECT_NE(platform::FindExport(config, "IviIni_GetDriverClassByIndex"), nullptr);
  // The other two libraries beside it are complete.
  const platform::Module modular = Load("zoModInst_64.dll");
  ASSERT_NE(modular, nullptr);
  EXPECT_NE(platform::FindExport(modular, "zoModInst_GetInstalledDeviceAttributeViInt32"),
            nullptr);
}

TEST(StandInHub, GateHoldsACallUntilReleased) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  const auto rsrcMgr = Export<int32_t (*)()>(Load("stalwen_visa.dll"), "IviIni_GetRsrcMgr");
  ASSERT_NE(rsrcMgr, nullptr);
  // The answer is set before the call starts, so the 7 checked at the end can only have come
  // through the scenario.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.rsrcMgr = 7; });
  standin_backends::Hold("IviIni_GetRsrcMgr");
  int32_t result = 0;
  // A held call blocks its caller until Release, so it needs a thread of its own while this one
  // inspects the hub.
  std::thread caller([&] { result = rsrcMgr(); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetRsrcMgr"));
  EXPECT_EQ(standin_backends::HeldCalls("IviIni_GetRsrcMgr"), 1);
  // The call is logged before it passes the gate and gets its result only on return, so a held
  // call shows as an entry without a result.
  EXPECT_FALSE(standin_backends::Calls("IviIni_GetRsrcMgr")[0].result.has_value());
  standin_backends::Release("IviIni_GetRsrcMgr");
  // The join orders the caller's write of the result before the read below; Release alone only
  // lets the call go on.
  caller.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(standin_backends::Calls("IviIni_GetRsrcMgr")[0].result, 7);
}

TEST(StandInHub, ChosenCallsFailAndWriteNothing) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  using Open = int32_t (*)(void*, void**);
  using OpenSession = int32_t (*)(const char*, uint32_t*, int32_t*);
  using RsrcMgr = int32_t (*)();
  const auto open = Export<Open>(Load("stalwen.dll"), "IviIni_OpenIniFile");
  const auto openSession =
      Export<OpenSession>(Load("zoModInst_64.dll"), "zoModInst_OpenInstalledDevicesSession");
  const auto rsrcMgr = Export<RsrcMgr>(Load("stalwen_visa.dll"), "IviIni_GetRsrcMgr");
  ASSERT_TRUE(open && openSession && rsrcMgr);
  constexpr int32_t kFailure = 0x0BAD;

  // One entry point's second call; then the third call of any entry point from here.
  standin_backends::FailCall("IviIni_OpenIniFile", kFailure, 2);
  // With nth 2 the first open succeeds, the second fails and the third succeeds again, because a
  // numbered rule applies once.
  void* handle = nullptr;
  EXPECT_EQ(open(nullptr, &handle), 0);
  // A marker value that the failed open must leave in place, which shows that a failure writes no
  // output.
  void* untouched = reinterpret_cast<void*>(0x77);
  EXPECT_EQ(open(nullptr, &untouched), kFailure);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x77));
  EXPECT_EQ(open(nullptr, &handle), 0) << "the rule is spent";

  // Calls are counted across entry points from this line on: rsrcMgr is the first, open the second
  // and openSession the third, which fails. The earlier opens do not count.
  standin_backends::FailAnyCall(kFailure, 3);
  uint32_t session = 0;
  // Neither 0 nor a plausible count, so a failed open that wrote its count would be noticed.
  int32_t count = -5;
  EXPECT_EQ(rsrcMgr(), 0);
  EXPECT_EQ(open(nullptr, &handle), 0);
  EXPECT_EQ(openSession("zoModularInstrument", &session, &count), kFailure);
  EXPECT_EQ(session, 0u);
  EXPECT_EQ(count, -5);
  EXPECT_TRUE(standin_backends::OpenSessions().empty()) << "a failed open opens nothing";
  EXPECT_EQ(openSession("zoModularInstrument", &session, &count), 0);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{session});

  // Without an nth the rule is a standing one: it goes on failing calls until ClearFailures
  // removes it.
  standin_backends::FailCall("IviIni_GetRsrcMgr", kFailure);
  EXPECT_EQ(rsrcMgr(), kFailure);
  EXPECT_EQ(rsrcMgr(), kFailure) << "nth 0 fails every call";
  standin_backends::ClearFailures();
  EXPECT_EQ(rsrcMgr(), 0);

  // The log holds all ten calls in order: three opens with the second injected, then rsrcMgr,
  // open, the failed openSession and the good one, then rsrcMgr failed twice and passed once.
  std::vector<bool> injected;
  for (const standin_backends::Call& call : standin_backends::Calls()) injected.push_back(call.injected);
  EXPECT_EQ(injected, (std::vector<bool>{false, true, false, false, false, true, false, true,
                                         true, false}));
}

// Each close made under a call that uses what it closes is a call fault; a close of
// something else, or one made after the call has returned, is not.
TEST(StandInHub, ClosesUnderACallAreFaults) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  using OpenSession = int32_t (*)(const char*, uint32_t*, int32_t*);
  using OnSession = int32_t (*)(uint32_t);
  using IsCurrent = int32_t (*)(uint32_t, uint16_t*);
  using OnHandle = int32_t (*)(void*);
  using Close = int32_t (*)(void*, uint8_t);
  using NoArguments = int32_t (*)();
  const platform::Module modular = Load("zoModInst_64.dll");
  const platform::Module configuration = Load("stalwen.dll");
  const platform::Module visa = Load("stalwen_visa.dll");
  const auto openSession = Export<OpenSession>(modular, "zoModInst_OpenInstalledDevicesSession");
  const auto closeSession = Export<OnSession>(modular, "zoModInst_CloseInstalledDevicesSession");
  const auto isCurrent = Export<IsCurrent>(modular, "zoModInst_IsConfigurationCurrent");
  const auto reload = Export<OnHandle>(configuration, "IviIni_ReloadConfiguration");
  const auto closeFile = Export<Close>(configuration, "IviIni_CloseIniFile");
  const auto rsrcMgr = Export<NoArguments>(visa, "IviIni_GetRsrcMgr");
  const auto cleanup = Export<NoArguments>(visa, "IviIni_CleanupRsrcMgr");
  ASSERT_TRUE(openSession && closeSession && isCurrent && reload && closeFile && rsrcMgr &&
              cleanup);
  uint32_t first = 0;
  uint32_t second = 0;
  int32_t count = 0;
  // Two sessions are needed: the first will be in use by a held call when it is closed, the second
  // by none.
  ASSERT_EQ(openSession("zoModularInstrument", &first, &count), 0);
  ASSERT_EQ(openSession("zoModularInstrument", &second, &count), 0);
  // Made-up addresses that point to no object. They only need to differ, so that the hub can tell
  // the handle in use from the other; 0x1234 returns in the expected fault text.
  void* const handle = reinterpret_cast<void*>(0x1234);
  void* const other = reinterpret_cast<void*>(0x5678);

  // A user of each kind held at its gate while the closes come.
  standin_backends::Hold("zoModInst_IsConfigurationCurrent");
  standin_backends::Hold("IviIni_ReloadConfiguration");
  standin_backends::Hold("IviIni_GetRsrcMgr");
  uint16_t current = 0;
  std::thread users[] = {std::thread([&] { isCurrent(first, &current); }),
                         std::thread([&] { reload(handle); }),
                         std::thread([&] { rsrcMgr(); })};
  // All three calls must be at their gates before the first close. A close that came earlier would
  // find no call in progress, and its fault would be missing from the list below.
  ASSERT_TRUE(standin_backends::WaitUntilHeld("zoModInst_IsConfigurationCurrent"));
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_ReloadConfiguration"));
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetRsrcMgr"));
  // Both closes run while the gates are shut, but on a session and a handle that no held call was
  // given, so the fault list must stay empty.
  closeSession(second);
  closeFile(other, 0);
  EXPECT_TRUE(standin_backends::CallFaults().empty()) << "closes of what no call uses";
  closeSession(first);
  closeFile(handle, 0);
  // The cleanup takes no argument, so what it conflicts with is the GetRsrcMgr call in progress
  // itself, not a matching handle.
  cleanup();
  standin_backends::Release("zoModInst_IsConfigurationCurrent");
  standin_backends::Release("IviIni_ReloadConfiguration");
  standin_backends::Release("IviIni_GetRsrcMgr");
  // The users must have returned before the last cleanup. Without the joins, GetRsrcMgr could
  // still be in progress and add a fourth fault.
  for (std::thread& user : users) user.join();
  cleanup();  // nothing in progress any more
  // The faults are listed in the order of the closes, each naming the close with its argument and
  // the call it disturbed. The session number is the one the first open gave out.
  EXPECT_EQ(standin_backends::CallFaults(),
            (std::vector<std::string>{
                "zoModInst_CloseInstalledDevicesSession(0x80000001) while "
                "zoModInst_IsConfigurationCurrent was in progress",
                "IviIni_CloseIniFile(0x1234) while IviIni_ReloadConfiguration was in progress",
                "IviIni_CleanupRsrcMgr() while IviIni_GetRsrcMgr was in progress"}));
}

// A thread that passes the gates is not held where another thread is; a throw rule
// throws from the chosen call and the call counts as made.
TEST(StandInHub, PassingGatesAndThrowingCalls) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  const auto rsrcMgr = Export<int32_t (*)()>(Load("stalwen_visa.dll"), "IviIni_GetRsrcMgr");
  ASSERT_NE(rsrcMgr, nullptr);
  // The gate stays shut until the Release further down, so the call in the block below meets a
  // closed gate.
  standin_backends::Hold("IviIni_GetRsrcMgr");
  std::thread held([&] { rsrcMgr(); });
  ASSERT_TRUE(standin_backends::WaitUntilHeld("IviIni_GetRsrcMgr"));
  {
    // The pass lasts as long as this object and covers this thread only. Without it the call below
    // would wait at the gate for a Release that this same thread makes later, and the test would
    // hang.
    const standin_backends::PassGates passing;
    EXPECT_EQ(rsrcMgr(), 0);
  }
  // Still one: the passing call neither waited at the gate nor let the first caller through.
  EXPECT_EQ(standin_backends::HeldCalls("IviIni_GetRsrcMgr"), 1);
  standin_backends::Release("IviIni_GetRsrcMgr");
  held.join();

  // The count starts here, so the two calls already made do not matter: the next call succeeds and
  // the one after it throws.
  standin_backends::ThrowFromCall("IviIni_GetRsrcMgr", 2);
  EXPECT_EQ(rsrcMgr(), 0);
  EXPECT_THROW(rsrcMgr(), std::system_error);
  EXPECT_EQ(rsrcMgr(), 0) << "the rule is spent";
  std::vector<bool> threw;
  for (const standin_backends::Call& call : standin_backends::Calls()) threw.push_back(call.threw);
  // Five entries: the held call, the one that passed the gate, then the three under the rule, of
  // which the middle one threw.
  EXPECT_EQ(threw, (std::vector<bool>{false, false, false, true, false}));
}

// A store large enough to be looked up by hash answers as a small one does: each read
// finds the first entry with its text, whichever entry the read before found; the lean
// hub answers the same and logs nothing.
TEST(StandInHub, LargeStoresFindTheFirstEntryOfEachText) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  using Read = int32_t (*)(void*, const char*, char*, int32_t);
  const platform::Module store = Load("stalwen.dll");
  const auto vi = Export<Read>(store, "IviIni_GetLogicalNameVI");
  const auto driver = Export<Read>(store, "IviIni_GetVIDriver");
  const auto prefix = Export<Read>(store, "IviIni_GetDriverPrefix");
  ASSERT_TRUE(vi && driver && prefix);
  // Entries 0..39: name n<k>, VI v<k/2> (two entries each), driver d<k%3> (few texts),
  // prefix p<k>.
  standin_backends::Scenario scenario;
  // Repeated texts make the first match matter. Entries 38 and 39 both have VI v19 but drivers d2
  // and d0, so a read of v19 must answer d2.
  for (int k = 0; k < 40; ++k) {
    const std::string n = std::to_string(k);
    scenario.logicalNames.push_back({.name = "n" + n, .vi = "v" + std::to_string(k / 2),
                                     .driver = "d" + std::to_string(k % 3), .driverClass = "c",
                                     .prefix = "p" + n});
  }
  struct Row {
    Read read;
    const char* key;
    const char* expected;  // null: no such text
  };
  // The three reads form a chain: name to VI, VI to driver, driver to prefix. The order of rows is
  // part of the test: n7 finds entry 7, yet the v3 read after it must go back to entry 6 and
  // answer d0, not entry 7's d1. The names n40 and d3 lie just past the last ones made.
  const Row rows[] = {
      {vi, "n7", "v3"},      {driver, "v3", "d0"},  // v3 is first entry 6's
      {vi, "n6", "v3"},      {driver, "v3", "d0"},  {prefix, "d1", "p1"},
      {prefix, "d2", "p2"},  {prefix, "d0", "p0"},  {vi, "n39", "v19"},
      {driver, "v19", "d2"}, {vi, "n40", nullptr},  {prefix, "d3", nullptr},
  };
  // The lean pass comes last because nothing here switches lean off again.
  for (const bool lean : {false, true}) {
    if (lean) standin_backends::SetLean();
    standin_backends::SetScenario(scenario);
    // Drops the calls of the pass before; otherwise the lean pass would find the first pass's
    // eleven entries and not zero.
    standin_backends::ClearCalls();
    for (size_t row = 0; row < std::size(rows); ++row) {
      // Emptied for each row, so that text left by the row before cannot pass for this row's
      // answer.
      char text[16] = "";
      const int32_t status = rows[row].read(nullptr, rows[row].key, text, sizeof text);
      if (rows[row].expected == nullptr) {
        // For an unknown text only the status is checked; what the buffer then holds is left open.
        EXPECT_EQ(status, standin_backends::kUnknownName) << "row " << row << " lean " << lean;
      } else {
        EXPECT_EQ(status, 0) << "row " << row << " lean " << lean;
        EXPECT_STREQ(text, rows[row].expected) << "row " << row << " lean " << lean;
      }
    }
    EXPECT_EQ(standin_backends::Calls().size(), lean ? 0u : std::size(rows));
  }
}
