// The configuration-store exports: forwarding, the combined change flag, the open that
// binds the modular-instrument library, and the close that ends the shared session.
#include "tests/backend/BackendTestSupport.h"

using backend_tests::Address;
using standin_backends::Library;

namespace {

// Both 32-bit halves are non-zero and differ, so a forwarder that cut the handle to 32 bits would
// record 0x76543210 and fail the comparison.
const auto kHandle = reinterpret_cast<IviConfigHandle>(0xFEDCBA9876543210ull);

// With this single entry the count is 1, and index 1 yields "Dmm": logical names count from 1,
// unlike the modular devices, which count from 0.
standin_backends::Scenario OneLogicalName() {
  standin_backends::Scenario scenario;
  scenario.logicalNames = {{"Dmm", "DmmVi", "zoDmm", "IviDmm", "zoDmm4070"}};
  return scenario;
}

}  // namespace

TEST(ConfigurationQueries, ForwardArgumentsAtFullWidthAndLibraryStatusUnchanged) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario = OneLogicalName();
  // The statuses all differ and are unlike the export's own 0 or -1, so a status that was swapped,
  // replaced or reduced to success or failure shows up.
  scenario.reloadStatus = 0x70000001;
  scenario.closeStatus = -5;
  scenario.driverClassCountStatus = 0x7000000A;
  // 0x8000000B is beyond INT32_MAX, so the cast makes it a negative status; it has to come back
  // with the same bits.
  scenario.driverClassByIndexStatus = static_cast<int32_t>(0x8000000Bu);
  scenario.badIndexStatus = 0x0BAD;
  standin_backends::SetScenario(scenario);

  char buffer[256] = {};
  const char* name = nullptr;
  int32_t count = 0;
  // Three different pointers with set upper halves reveal swapped as well as shortened arguments.
  const auto p1 = reinterpret_cast<void*>(0x1111222233334444ull);
  const auto p2 = reinterpret_cast<void*>(0x5555666677778888ull);
  const auto p3 = reinterpret_cast<void*>(0x99990000AAAABBBBull);
  // The strings are named because their addresses are compared: two equal literals written in the
  // call and in the expectation need not share one address.
  const char* const logicalName = "Dmm";
  const char* const viName = "DmmVi";
  const char* const driver = "zoDmm";
  const char* const unknownDriver = "nobody";
  // The calls capture the locals above by reference, so the addresses listed in arguments are the
  // very ones that the exports receive.
  struct Row {
    const char* entryPoint;
    std::function<int32_t()> call;
    std::vector<uint64_t> arguments;
    int32_t status;
  };
  // The order matters: the logical-name count does not bind the configuration library itself, so a
  // row that does, such as the reload, has to come before it. The row with INT32_MIN + 1 expects
  // 0x80000001, which shows that the index is passed on without a range check.
  const Row rows[] = {
      {"IviIni_ReloadConfiguration",
       [&] { return IviIni_ReloadConfiguration(kHandle); },
       {Address(kHandle)},
       0x70000001},
      {"IviIni_CloseIniFile",
       [&] { return IviIni_CloseIniFile(kHandle, 0xA5); },
       {Address(kHandle), 0xA5},
       -5},
      {"IviIni_GetNumberOfLogicalNames",
       [&] { return IviIni_GetNumberOfLogicalNames(kHandle, &count); },
       {Address(kHandle), Address(&count)},
       0},
      {"IviIni_GetNthLogicalName",
       [&] { return IviIni_GetNthLogicalName(kHandle, 1, &name); },
       {Address(kHandle), 1, Address(&name)},
       0},
      {"IviIni_GetNthLogicalName",
       [&] { return IviIni_GetNthLogicalName(kHandle, INT32_MIN + 1, &name); },
       {Address(kHandle), 0x80000001u, Address(&name)},
       0x0BAD},
      {"IviIni_GetLogicalNameVI",
       [&] { return IviIni_GetLogicalNameVI(kHandle, logicalName, buffer, 0x7FFFFFFF); },
       {Address(kHandle), Address(logicalName), Address(buffer), 0x7FFFFFFFu},
       0},
      {"IviIni_GetVIDriver",
       [&] { return IviIni_GetVIDriver(kHandle, viName, buffer, -2); },
       {Address(kHandle), Address(viName), Address(buffer), 0xFFFFFFFEu},
       0},
      {"IviIni_GetDriverClass",
       [&] { return IviIni_GetDriverClass(kHandle, driver, buffer, 256); },
       {Address(kHandle), Address(driver), Address(buffer), 256},
       0},
      {"IviIni_GetDriverPrefix",
       [&] { return IviIni_GetDriverPrefix(kHandle, unknownDriver, buffer, 256); },
       {Address(kHandle), Address(unknownDriver), Address(buffer), 256},
       standin_backends::kUnknownName},
      {"IviIni_GetDriverClassCount",
       [&] { return IviIni_GetDriverClassCount(p1, p2, p3); },
       {Address(p1), Address(p2), Address(p3)},
       0x7000000A},
      {"IviIni_GetDriverClassByIndex",
       [&] { return IviIni_GetDriverClassByIndex(p1, p2, -1, p3, INT32_MAX); },
       {Address(p1), Address(p2), 0xFFFFFFFFu, Address(p3), 0x7FFFFFFFu},
       static_cast<int32_t>(0x8000000Bu)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entryPoint);
    // Without this the calls of earlier rows would add up and the check for exactly one call would
    // fail from the second row on.
    standin_backends::ClearCalls();
    EXPECT_EQ(row.call(), row.status);
    // Asking for one library's calls keeps any call made to the modular-instrument library out of
    // the count.
    const auto calls = standin_backends::Calls(Library::Configuration);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entryPoint, row.entryPoint);
    EXPECT_EQ(calls[0].arguments, row.arguments);
  }
  // The rows above filled these through the library. The later row with the bad index has also run
  // by now, so a failed lookup leaves the earlier name in place.
  EXPECT_EQ(count, 1);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Dmm");  // the library's own text, handed through
  // Handles of callers are theirs: the system's own stays unopened.
  EXPECT_EQ(backend::CurrentConfigurationHandle(), nullptr);
}

// Calls the export as a caller that leaves the upper bits of the flag's register set
// would. Deliberately through a wider type, which the native check build's function-type
// check would otherwise stop.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
static int32_t CloseWithWideFlag(IviConfigHandle handle, uint32_t flag) {
  // The step through void (*)() is the usual way to convert between function types without a
  // warning about mismatched parameters.
  const auto wideClose = reinterpret_cast<int32_t (*)(IviConfigHandle, uint32_t)>(
      reinterpret_cast<void (*)()>(&IviIni_CloseIniFile));
  return wideClose(handle, flag);
}

// The flag has to be cut to its low byte and then zero-extended. 0x100 therefore arrives as 0,
// although the passed value is not zero, and 0x80 stays 0x80 instead of being sign-extended.
TEST(ConfigurationQueries, CloseFlagReachesTheLibraryAsEightBits) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  // Only the low byte is the flag.
  const struct {
    uint32_t passed;
    uint64_t received;
  } rows[] = {{0x1FF, 0xFF}, {0x100, 0x00}, {0x80, 0x80}, {0xFFFFFF01u, 0x01}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.passed);
    standin_backends::ClearCalls();
    EXPECT_EQ(CloseWithWideFlag(kHandle, row.passed), 0);
    const auto calls = standin_backends::Calls("IviIni_CloseIniFile");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments[1], row.received);
  }
}

// The export raises its flag when the store reports a change, when the devices are no longer
// current, or when the VISA names need a refresh. The result is normalised to 0 or 1, so a store
// value of 0x80 still gives 1.
TEST(ConfigurationQueries, ChangeFlagCombinesTheThreeLibraries) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  const struct {
    const char* label;
    uint8_t configurationChanged;
    // This one has the opposite sense to its neighbours: zero raises the flag. All 16 bits count,
    // so 0x100 still means current, where a test of the low byte alone would report a change.
    uint16_t modularCurrent;
    uint16_t visaRefreshNeeded;
    // The values in that row would each raise the flag, so the expected 0 proves that an answer is
    // ignored when its query fails.
    bool queriesFail;
    uint8_t expected;
  } rows[] = {
      {"nothing changed", 0, 1, 0, false, 0},
      {"store changed", 1, 1, 0, false, 1},
      {"store changed, high bit", 0x80, 1, 0, false, 1},
      {"devices no longer current", 0, 0, 0, false, 1},
      {"current flag beyond the low byte", 0, 0x100, 0, false, 0},
      {"VISA names to be read again", 0, 1, 1, false, 1},
      {"VISA flag beyond the low byte", 0, 1, 0x100, false, 1},
      {"all three", 1, 0, 1, false, 1},
      {"failing queries leave the defaults", 1, 0, 1, true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    standin_backends::Scenario scenario;
    scenario.configurationChanged = row.configurationChanged;
    scenario.configurationCurrent = row.modularCurrent;
    scenario.visaRefreshNeeded = row.visaRefreshNeeded;
    if (row.queriesFail) {
      scenario.configurationChangedStatus = 11;
      scenario.configurationCurrentStatus = 12;
      scenario.visaRefreshNeededStatus = 13;
    }
    standin_backends::SetScenario(scenario);
    standin_backends::ClearCalls();
    // 0xEE is neither possible result, so an export that left the flag unwritten would fail in
    // every row.
    uint8_t flag = 0xEE;
    // The status is 0 in the failing row too: errors of the three queries are not reported to the
    // caller.
    EXPECT_EQ(IviIni_ConfigurationChanged(kHandle, &flag), 0);
    EXPECT_EQ(flag, row.expected);

    const auto store = standin_backends::Calls("IviIni_ConfigurationChanged");
    // Each library is asked exactly once in every row, even when the store has already reported a
    // change. Stopping at the first change would break the rows where the store's flag is set.
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].arguments[0], Address(kHandle));
    const auto devices = standin_backends::Calls("zoModInst_IsConfigurationCurrent");
    ASSERT_EQ(devices.size(), 1u);
    // The session is read after the call because the first row's call is what opens it; later rows
    // find it open and use it again.
    EXPECT_EQ(devices[0].arguments[0], backend::CurrentModularSession());
    EXPECT_EQ(standin_backends::Calls("IviIni_GetVisaRefreshNeeded").size(), 1u);
  }
  // All three were bound along the way, the modular library with its session.
  EXPECT_TRUE(backend::VisaLibraryBound());
  EXPECT_NE(backend::CurrentModularSession(), 0u);
}

// Libraries that cannot be bound count as having nothing to report and do not make the call fail,
// so the store's own value decides alone.
TEST(ConfigurationQueries, ChangeFlagWithOnlyTheConfigurationLibrary) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kConfigurationOnly));
  for (const uint8_t changed : {uint8_t{0}, uint8_t{1}}) {
    standin_backends::Scenario scenario;
    scenario.configurationChanged = changed;
    standin_backends::SetScenario(scenario);
    uint8_t flag = 0xEE;
    EXPECT_EQ(IviIni_ConfigurationChanged(kHandle, &flag), 0);
    EXPECT_EQ(flag, changed);
  }
}

// A session that fails to open does not take the modular library out of the answer. It is asked
// with session 0, and its reply of "not current" still raises the flag.
TEST(ConfigurationQueries, ChangeFlagAsksTheModularLibraryWithoutASession) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.openSessionStatus = 0x0B0E;
  scenario.configurationCurrent = 0;
  standin_backends::SetScenario(scenario);
  uint8_t flag = 0xEE;
  EXPECT_EQ(IviIni_ConfigurationChanged(kHandle, &flag), 0);
  EXPECT_EQ(flag, 1);
  const auto devices = standin_backends::Calls("zoModInst_IsConfigurationCurrent");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].arguments[0], 0u);
}

// Binding the modular library does not depend on the store's open succeeding: the first call fails
// with 0x5005 and still leaves a session open.
TEST(ConfigurationQueries, OpenReturnsTheLibraryStatusAndBindsTheModularLibrary) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.openStatus = 0x5005;
  standin_backends::SetScenario(scenario);
  // A recognisable non-null value shows that a failed open leaves the caller's handle alone rather
  // than clearing it.
  const auto untouched = reinterpret_cast<IviConfigHandle>(0x0DDBA11ull);

  IviConfigHandle handle = untouched;
  const auto first = reinterpret_cast<void*>(0xF1F2F3F4F5F6F7F8ull);
  EXPECT_EQ(IviIni_OpenIniFile(first, &handle), 0x5005);
  EXPECT_EQ(handle, untouched);
  // The store's open first, then the modular-instrument binding with its session.
  const auto calls = standin_backends::Calls();
  // An exact count also rules out a second attempt at the failed open.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entryPoint, "IviIni_OpenIniFile");
  EXPECT_EQ(calls[0].arguments,
            (std::vector<uint64_t>{Address(first), Address(&handle)}));
  EXPECT_EQ(calls[1].entryPoint, "zoModInst_OpenInstalledDevicesSession");
  EXPECT_NE(backend::CurrentModularSession(), 0u);

  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.openStatus = 0; });
  EXPECT_EQ(IviIni_OpenIniFile(nullptr, &handle), 0);
  EXPECT_EQ(Address(handle), standin_backends::Scenario().openHandle);
  // The session was open already: no second one.
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 1u);
  EXPECT_EQ(backend::CurrentConfigurationHandle(), nullptr);
}

// The returned status is that of the store's close, not that of the session's close before it.
TEST(ConfigurationQueries, CloseEndsTheSharedSessionBeforeClosingTheStore) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.closeStatus = 0x0C1;
  standin_backends::SetScenario(scenario);
  // Opening the store is what creates the shared session that the close has to end; the calls it
  // makes are cleared before the close is checked.
  IviConfigHandle handle = nullptr;
  ASSERT_EQ(IviIni_OpenIniFile(nullptr, &handle), 0);
  const uint32_t session = backend::CurrentModularSession();
  ASSERT_NE(session, 0u);
  standin_backends::ClearCalls();

  EXPECT_EQ(IviIni_CloseIniFile(handle, 0), 0x0C1);
  const auto calls = standin_backends::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entryPoint, "zoModInst_CloseInstalledDevicesSession");
  EXPECT_EQ(calls[0].arguments[0], session);
  EXPECT_EQ(calls[1].entryPoint, "IviIni_CloseIniFile");
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
  EXPECT_TRUE(standin_backends::OpenSessions().empty());

  // A second close finds no session and closes none.
  EXPECT_EQ(IviIni_CloseIniFile(handle, 0), 0x0C1);
  EXPECT_EQ(standin_backends::Calls("zoModInst_CloseInstalledDevicesSession").size(), 1u);
}

// One missing name makes the whole library unusable, even for exports that do not need that name.
// The close then returns -1, but the session belongs to the modular library and has to end all the
// same.
TEST(ConfigurationQueries, CloseEndsTheSessionEvenWithoutTheConfigurationLibrary) {
  // The configuration library of this folder lacks a name; the other two are complete.
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::LackingFolder("IviIni_OpenIniFile")));
  standin_backends::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  standin_backends::SetScenario(scenario);
  char name[256] = {};
  // The attribute query binds the modular library and opens a session without needing the store,
  // which the folder's configuration library could not open.
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, name), 0);
  ASSERT_NE(backend::CurrentModularSession(), 0u);

  EXPECT_EQ(IviIni_CloseIniFile(kHandle, 0), -1);
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
  EXPECT_TRUE(standin_backends::OpenSessions().empty());
}

// Before anything has bound the library, the count returns 0 without loading it and without
// writing the output, so a caller cannot tell this from success by the status.
TEST(ConfigurationQueries, LogicalNameCountNeedsAnEarlierBinding) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(OneLogicalName());
  int32_t count = 0x5EED;
  EXPECT_EQ(IviIni_GetNumberOfLogicalNames(kHandle, &count), 0);
  EXPECT_EQ(count, 0x5EED);
  EXPECT_EQ(standin_backends::LoadCount(Library::Configuration), 0);

  // The reload binds the library; from here on the count is forwarded and its status handed back.
  ASSERT_EQ(IviIni_ReloadConfiguration(kHandle), 0);
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.countStatus = 0x0C07; });
  EXPECT_EQ(IviIni_GetNumberOfLogicalNames(kHandle, &count), 0x0C07);
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.countStatus = 0; });
  EXPECT_EQ(IviIni_GetNumberOfLogicalNames(kHandle, &count), 0);
  EXPECT_EQ(count, 1);
}
