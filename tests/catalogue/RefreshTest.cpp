// The three catalogue refreshes against the stand-in back-end libraries: what each
// failure keeps or drops, and what reaches the libraries.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "tools/backends/StandInHub.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

// A nonzero status that the scenarios below inject into single library calls. Where a refresh is
// expected to fail because of it, the test expects exactly this value back, which shows that the
// status is passed on and not replaced by one of the refresh's own.
constexpr int32_t kFailure = 0x1234;

// "name|class|prefix" per entry, so that a whole catalogue compares in one line.
std::vector<std::string> Described(const std::vector<NameEntry>& entries) {
  std::vector<std::string> described;
  for (const NameEntry& entry : entries) {
    described.push_back(entry.name + "|" + entry.driverClass + "|" + entry.driverPrefix);
  }
  return described;
}

std::vector<std::string> Names(const std::vector<ResourceEntry>& entries) {
  std::vector<std::string> names;
  for (const ResourceEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// Derives each text from the name with its own suffix, so a read that takes the wrong field or
// follows the wrong link shows up in the comparison. "Scope" leads to "Scope_vi", that to
// "Scope_drv", and the driver to "Scope_class" and "Scope_prefix".
standin_backends::LogicalName Logical(const std::string& name) {
  return {name, name + "_vi", name + "_drv", name + "_class", name + "_prefix"};
}

// What Described gives for an entry made from Logical(name) when every read succeeds: "A" becomes
// "A|A_class|A_prefix".
std::string DescribedLogical(const std::string& name) {
  return name + "|" + name + "_class|" + name + "_prefix";
}

class RefreshTest : public ::testing::Test {
 protected:
  // Runs before each test body, because the Bind calls in the tests need libraries to find. A
  // failed assertion here keeps the body from running.
  void SetUp() override { ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends)); }
};

// ---- Logical names ---------------------------------------------------------------

struct LogicalCase {
  const char* row;
  standin_backends::Scenario scenario;
  bool closeHandleFirst;  // as after the release entry point: the refresh opens anew
  int32_t status;
  std::vector<std::string> catalogue;  // empty with keptPrevious
  bool keptPrevious;
};

TEST_F(RefreshTest, LogicalNameFailuresKeepOrDropAsTheyShould) {
  // With no library bound a refresh answers 0 and empties the catalogue, as
  // RefreshWithoutLibraries shows, so the rows about kept entries need this to succeed first.
  ASSERT_EQ(backend::BindConfigurationLibrary(), 0);
  standin_backends::Scenario previous;
  previous.logicalNames = {Logical("Previous")};

  auto withNames = [](std::vector<standin_backends::LogicalName> names) {
    standin_backends::Scenario scenario;
    scenario.logicalNames = std::move(names);
    return scenario;
  };
  // An unreadable name fails the refresh depending on its place. With A, B and C, a failure at B
  // is skipped and gives A and C with status 0; the same failure at C, the last one read, is
  // returned and leaves the previous catalogue in place.
  standin_backends::Scenario middleUnreadable = withNames({Logical("A"), Logical("B"), Logical("C")});
  middleUnreadable.logicalNames[1].nameStatus = kFailure;
  standin_backends::Scenario lastUnreadable = withNames({Logical("A"), Logical("B"), Logical("C")});
  lastUnreadable.logicalNames[2].nameStatus = kFailure;
  // Failures past the name do not drop the entry. Here A stays in the catalogue as "A||", and B
  // after it is read in full.
  standin_backends::Scenario classAndPrefixUnreadable = withNames({Logical("A"), Logical("B")});
  classAndPrefixUnreadable.logicalNames[0].classStatus = kFailure;
  classAndPrefixUnreadable.logicalNames[0].prefixStatus = kFailure;
  // The VI is the link from the logical name to its driver. Without it there is no driver to ask
  // for class and prefix, so the entry keeps its name and has both texts empty.
  standin_backends::Scenario viUnreadable = withNames({Logical("A")});
  viUnreadable.logicalNames[0].viStatus = kFailure;
  standin_backends::Scenario countFails = withNames({Logical("A")});
  countFails.countStatus = kFailure;
  // This scenario needs closeHandleFirst in its row: a refresh reuses a handle that is already
  // open, so the failing open would otherwise not be reached.
  standin_backends::Scenario openFails = withNames({Logical("A")});
  openFails.openStatus = kFailure;

  const std::vector<LogicalCase> cases = {
      {"all readable", withNames({Logical("A"), Logical("B")}), false, 0,
       {DescribedLogical("A"), DescribedLogical("B")}, false},
      {"middle name unreadable is left out", middleUnreadable, false, 0,
       {DescribedLogical("A"), DescribedLogical("C")}, false},
      {"last name unreadable keeps the previous catalogue", lastUnreadable, false, kFailure,
       {}, true},
      {"class and prefix unreadable give empty texts", classAndPrefixUnreadable, false, 0,
       {"A||", DescribedLogical("B")}, false},
      {"VI unreadable leaves the driver texts empty", viUnreadable, false, 0, {"A||"}, false},
      {"count fails", countFails, false, kFailure, {}, true},
      {"no names", standin_backends::Scenario{}, false, 0, {}, false},
      {"open fails", openFails, true, kFailure, {}, true},
  };
  for (const LogicalCase& row : cases) {
    SCOPED_TRACE(row.row);
    // Every row starts from a catalogue holding just "Previous", so that a kept catalogue, an
    // emptied one and a newly read one can be told apart.
    standin_backends::SetScenario(previous);
    ASSERT_EQ(RefreshLogicalNames(), 0);
    ASSERT_EQ(Described(catalogue_test::Entries(LogicalNameCatalogue())),
              std::vector<std::string>{DescribedLogical("Previous")});
    // Must come after the refresh above, since that refresh would open the store again.
    if (row.closeHandleFirst) backend::CloseConfigurationHandle();

    standin_backends::SetScenario(row.scenario);
    // Drops the calls made by the preparing refresh, so that the check for no count call sees the
    // row's own refresh alone.
    standin_backends::ClearCalls();
    EXPECT_EQ(RefreshLogicalNames(), row.status);
    EXPECT_EQ(
        Described(catalogue_test::Entries(LogicalNameCatalogue())),
        row.keptPrevious ? std::vector<std::string>{DescribedLogical("Previous")} : row.catalogue);
    if (row.closeHandleFirst) {
      // A failed open ends the refresh before anything is read.
      EXPECT_TRUE(standin_backends::Calls("IviIni_GetNumberOfLogicalNames").empty());
      backend::CloseConfigurationHandle();
    }
  }
}

TEST_F(RefreshTest, LogicalNamesOpenTheStoreOnceAndReadThroughIt) {
  ASSERT_EQ(backend::BindConfigurationLibrary(), 0);
  standin_backends::Scenario scenario;
  scenario.logicalNames = {Logical("Scope")};
  standin_backends::SetScenario(scenario);

  ASSERT_EQ(RefreshLogicalNames(), 0);
  // The second refresh must find the handle of the first and go on with it: one open in total,
  // while the read entry points below are called again.
  ASSERT_EQ(RefreshLogicalNames(), 0);

  const auto opens = standin_backends::Calls("IviIni_OpenIniFile");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].arguments[0], 0u);  // the system's own open passes null
  EXPECT_EQ(reinterpret_cast<uintptr_t>(backend::CurrentConfigurationHandle()),
            scenario.openHandle);
  for (const char* entryPoint : {"IviIni_GetNumberOfLogicalNames", "IviIni_GetNthLogicalName",
                                 "IviIni_GetLogicalNameVI", "IviIni_GetVIDriver",
                                 "IviIni_GetDriverClass", "IviIni_GetDriverPrefix"}) {
    SCOPED_TRACE(entryPoint);
    const auto calls = standin_backends::Calls(entryPoint);
    // One logical name and two refreshes give two calls to each entry point. The assertion also
    // guards the indexing that follows.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0], scenario.openHandle);
  }
  // Each text read gets the whole 256-byte buffer, and the chain runs name, VI, driver.
  const auto vi = standin_backends::Calls("IviIni_GetLogicalNameVI");
  EXPECT_EQ(vi[0].text, "Scope");
  EXPECT_EQ(vi[0].arguments[3], 256u);
  EXPECT_EQ(standin_backends::Calls("IviIni_GetVIDriver")[0].text, "Scope_vi");
  EXPECT_EQ(standin_backends::Calls("IviIni_GetDriverPrefix")[0].text, "Scope_drv");
  EXPECT_EQ(standin_backends::Calls("IviIni_GetDriverPrefix")[0].arguments[3], 256u);
  EXPECT_EQ(standin_backends::Calls("IviIni_GetNthLogicalName")[0].arguments[1], 1u);  // 1-based
}

TEST(RefreshWithoutLibraries, EveryCatalogueBecomesEmpty) {
  // Nothing selected: no back-end library can be found, so none is bound.
  LogicalNameCatalogue().Replace({NameEntry("Old", "C", "P")});
  ModularInstrumentCatalogue().Replace({NameEntry("OldDevice", "P", "P")});
  VisaResourceCatalogue().Replace({ResourceEntry("ASRL1::INSTR")});
  ASSERT_NE(backend::BindConfigurationLibrary(), 0);

  EXPECT_EQ(RefreshLogicalNames(), 0);
  EXPECT_EQ(RefreshModularInstruments(), 0);
  EXPECT_EQ(RefreshVisaNames(), 0);
  EXPECT_TRUE(catalogue_test::Entries(LogicalNameCatalogue()).empty());
  EXPECT_TRUE(catalogue_test::Entries(ModularInstrumentCatalogue()).empty());
  EXPECT_TRUE(catalogue_test::Entries(VisaResourceCatalogue()).empty());
}

// ---- Modular instruments -----------------------------------------------------------

standin_backends::Device MakeDevice(const std::string& name, const std::string& prefix) {
  standin_backends::Device device;
  device.name.text = name;
  // Differs from the prefix on purpose. The modular catalogue takes the prefix as class too, so an
  // entry built from this text would not match the expected "Previous|prev|prev".
  device.deviceClass.text = name + "_class";
  device.prefix.text = prefix;
  return device;
}

// A refresh that brings the entries that stand leaves their list standing, so that what
// requests remembered of it holds; any difference, the order included, publishes anew.
TEST(CatalogueReplace, EqualEntriesLeaveTheListStanding) {
  const NameEntryList standing = {NameEntry("Dev1", "IviDmm", "acme5"),
                                  NameEntry("Dev2", "IviDmm", "acme5")};
  const struct {
    const char* change;
    NameEntryList entries;
    bool stands;
  } kCases[] = {
      {"none", standing, true},
      {"a class", {standing[0], NameEntry("Dev2", "IviScope", "acme5")}, false},
      {"a prefix", {standing[0], NameEntry("Dev2", "IviDmm", "zeta")}, false},
      {"a name's case", {standing[0], NameEntry("DEV2", "IviDmm", "acme5")}, false},
      {"the order", {standing[1], standing[0]}, false},
      {"one more", {standing[0], standing[1], NameEntry("Dev3", "IviDmm", "acme5")}, false},
      {"one fewer", {standing[0]}, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.change);
    Catalogue<NameEntry> catalogue;
    catalogue.Replace(standing);
    const auto before = catalogue.Current();
    catalogue.Replace(row.entries);
    EXPECT_EQ(catalogue.Current() == before, row.stands);
    EXPECT_EQ(catalogue.Current()->Entries(), row.entries);
  }
  Catalogue<ResourceEntry> visa;
  visa.Replace({ResourceEntry("GPIB0::1::INSTR")});
  const auto before = visa.Current();
  visa.Replace({ResourceEntry("GPIB0::1::INSTR")});
  EXPECT_EQ(visa.Current(), before);
}

struct ReplacementCase {
  const char* row;
  bool closeFails;
  bool openFails;
};

// A modular refresh replaces its session: it closes the old one, opens a new one and then reads
// the devices. Each row makes one of the first two steps fail, and in both the device reads must
// not be reached.
TEST_F(RefreshTest, ModularSessionReplacementFailures) {
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  standin_backends::Scenario previous;
  previous.devices = {MakeDevice("Previous", "prev")};

  const std::vector<ReplacementCase> cases = {
      {"close of the old session fails: nothing changes", true, false},
      {"reopen fails: no session, catalogue kept", false, true},
  };
  for (const ReplacementCase& row : cases) {
    SCOPED_TRACE(row.row);
    // A good refresh first; it opens a session when none is open.
    standin_backends::SetScenario(previous);
    ASSERT_EQ(RefreshModularInstruments(), 0);
    const uint32_t before = backend::CurrentModularSession();
    // 0 stands for no session, so the comparison with this value after a failed close would mean
    // little if nothing had been open.
    ASSERT_NE(before, 0u);

    standin_backends::ChangeScenario([&](standin_backends::Scenario& scenario) {
      // The devices change along with the failing step, so a catalogue that was read anew would
      // show "New" and could not pass for the kept one.
      scenario.devices = {MakeDevice("New", "new")};
      if (row.closeFails) scenario.closeSessionStatus = kFailure;
      if (row.openFails) scenario.openSessionStatus = kFailure;
    });
    standin_backends::ClearCalls();
    EXPECT_EQ(RefreshModularInstruments(), kFailure);

    EXPECT_EQ(Described(catalogue_test::Entries(ModularInstrumentCatalogue())),
              std::vector<std::string>{"Previous|prev|prev"});
    EXPECT_TRUE(standin_backends::Calls("zoModInst_GetInstalledDeviceAttributeViString").empty());
    if (row.closeFails) {
      // The old session is still open after a failed close, so its number must stay current.
      // Opening another one then would leave two sessions open with just one remembered.
      EXPECT_EQ(backend::CurrentModularSession(), before);
      EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{before});
      EXPECT_TRUE(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").empty());
    } else {
      // The old session is gone by the time the open fails. Its number must be cleared, or later
      // calls would use a closed session.
      EXPECT_EQ(backend::CurrentModularSession(), 0u);
      EXPECT_TRUE(standin_backends::OpenSessions().empty());  // the old one was closed
    }
  }
}

struct ProbeCase {
  const char* row;
  int32_t probeSize;
  uint64_t fillSize;
  std::string name;  // as the fill with that size delivers it
};

TEST_F(RefreshTest, ModularDevicesTakeThePrefixAsClassAndCapTheProbe) {
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  // The probe's answer becomes the size of the fill, limited to the 256-byte buffer: 1000 gives
  // 256, and 5 leaves room for "PXI1" and its NUL. A negative answer is a failure and gives size
  // 0; the device is still listed, with an empty name.
  const std::vector<ProbeCase> cases = {
      {"probe within the buffer", 12, 12, "PXI1Slot2"},
      {"probe beyond the buffer is capped", 1000, 256, "PXI1Slot2"},
      {"probe of exactly the buffer", 256, 256, "PXI1Slot2"},
      {"short probe cuts the name", 5, 5, "PXI1"},
      {"failing (negative) probe passes no size", -7, 0, ""},
  };
  for (const ProbeCase& row : cases) {
    SCOPED_TRACE(row.row);
    standin_backends::Scenario scenario;
    // The second device has no probe size set, so its full name in every row shows that what
    // happens to the first does not carry over.
    scenario.devices = {MakeDevice("PXI1Slot2", "acme5"), MakeDevice("PXI1Slot3", "acme7")};
    scenario.devices[0].name.probeSize = row.probeSize;
    standin_backends::SetScenario(scenario);
    standin_backends::ClearCalls();
    ASSERT_EQ(RefreshModularInstruments(), 0);

    const uint32_t session = backend::CurrentModularSession();
    const auto reads = standin_backends::Calls("zoModInst_GetInstalledDeviceAttributeViString");
    ASSERT_EQ(reads.size(), 8u);  // name and prefix, probe and fill, for two devices
    // Device 0, name: probe with size 0 and no buffer, then the fill with the capped size.
    EXPECT_EQ(reads[0].arguments, (std::vector<uint64_t>{session, 0, 0, 0, 0}));
    EXPECT_EQ(reads[1].arguments[2], 0u);
    EXPECT_EQ(reads[1].arguments[3], row.fillSize);
    // The fill gets a real buffer even in the row where its size is 0, which tells it apart from a
    // probe.
    EXPECT_NE(reads[1].arguments[4], 0u);
    for (const standin_backends::Call& read : reads) {
      EXPECT_EQ(read.arguments[0], session);
      EXPECT_NE(read.arguments[2], 3u);  // the class attribute is never read
    }

    EXPECT_EQ(Described(catalogue_test::Entries(ModularInstrumentCatalogue())),
              (std::vector<std::string>{row.name + "|acme5|acme5", "PXI1Slot3|acme7|acme7"}));
  }
}

// ---- VISA names --------------------------------------------------------------------

struct VisaCase {
  const char* row;
  standin_backends::Scenario scenario;
  int32_t status;
  std::vector<std::string> catalogue;  // the previous one when the status is nonzero
  // The first call delivers the first name itself, so a whole walk over four names makes three of
  // these calls.
  size_t nextCalls;
  bool closed;
};

TEST_F(RefreshTest, VisaWalkFailuresKeepOrDropAsTheyShould) {
  ASSERT_EQ(backend::BindVisaNameLibrary(), 0);
  standin_backends::Scenario previous;
  previous.visaNames = {"Previous::INSTR"};
  const std::vector<std::string> kept = {"Previous::INSTR"};

  auto withNames = [](std::vector<std::string> names) {
    standin_backends::Scenario scenario;
    scenario.visaNames = std::move(names);
    return scenario;
  };
  const std::vector<std::string> four = {"GPIB0::1::INSTR", "GPIB0::2::INSTR",
                                         "GPIB0::3::INSTR", "GPIB0::4::INSTR"};
  standin_backends::Scenario countOne = withNames(four);
  countOne.visaCount = 1;
  // The count is not consulted for the first name, which has already arrived with the call that
  // reports the count. Counts 0 and 1 therefore give the same catalogue.
  standin_backends::Scenario countZero = withNames(four);
  countZero.visaCount = 0;
  // Two names arrive, one from the first call and one from the next, and the second next call
  // fails. The names gathered so far are discarded, but the list is open by then and must still be
  // closed.
  standin_backends::Scenario failsAfterTwo = withNames(four);
  failsAfterTwo.visaFailAfter = 2;
  // When the first call fails there is no list to walk or close, so neither of the other entry
  // points may be called.
  standin_backends::Scenario firstFails = withNames(four);
  firstFails.firstVisaStatus = kFailure;
  // Reading such a name must stop at the end of the buffer. The short name between two long ones
  // in its row also shows that no bytes of the previous name remain behind it.
  const std::string unterminated(300, 'x');  // delivered as 256 bytes without a NUL
  const std::string whole256(256, 'x');

  const std::vector<VisaCase> cases = {
      {"whole walk", withNames(four), 0, four, 3, true},
      {"count 1 gives the first name alone", countOne, 0, {four[0]}, 0, true},
      {"count 0 still gives the first name", countZero, 0, {four[0]}, 0, true},
      {"walk failing after two names", failsAfterTwo,
       static_cast<int32_t>(0xBFFA4010u), kept, 2, true},
      {"first call failing closes nothing", firstFails, kFailure, kept, 0, false},
      {"unterminated 256-byte names", withNames({unterminated, "ASRL1::INSTR", unterminated}),
       0, {whole256, "ASRL1::INSTR", whole256}, 2, true},
  };
  for (const VisaCase& row : cases) {
    SCOPED_TRACE(row.row);
    standin_backends::SetScenario(previous);
    ASSERT_EQ(RefreshVisaNames(), 0);
    ASSERT_EQ(Names(catalogue_test::Entries(VisaResourceCatalogue())), kept);

    standin_backends::SetScenario(row.scenario);
    standin_backends::ClearCalls();
    EXPECT_EQ(RefreshVisaNames(), row.status);
    EXPECT_EQ(Names(catalogue_test::Entries(VisaResourceCatalogue())), row.catalogue);

    const auto next = standin_backends::Calls("IviIni_GetNextVisaName");
    EXPECT_EQ(next.size(), row.nextCalls);
    for (const standin_backends::Call& call : next) EXPECT_EQ(call.arguments[0], row.scenario.visaList);
    const auto closes = standin_backends::Calls("IviIni_CloseVisaNameList");
    // Exactly one close for each list that was opened, on the failing walk too, and with the same
    // list handle that the next calls were given.
    ASSERT_EQ(closes.size(), row.closed ? 1u : 0u);
    if (row.closed) {
      EXPECT_EQ(closes[0].arguments[0], row.scenario.visaList);
    }
  }
}

}  // namespace
}  // namespace catalogue
