// The modular-instrument device queries on the shared session, and the VISA-name
// forwarders.
#include <string>

#include "tests/backend/BackendTestSupport.h"

using backend_tests::Address;
using standin_backends::Library;

namespace {

// Each attribute is braced on its own because it carries settings besides its text, such as
// probeSize. Indexes start at 0, so index 1 is the device in PXI1Slot3.
standin_backends::Scenario TwoDevices() {
  standin_backends::Scenario scenario;
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}},
                      {{"PXI1Slot3"}, {"Scope"}, {"zo5122"}}};
  return scenario;
}

// Holds probes and fills alike, in the order they were made, so one attribute query adds two
// entries.
std::vector<standin_backends::Call> AttributeReads() {
  return standin_backends::Calls("zoModInst_GetInstalledDeviceAttributeViString");
}

}  // namespace

// Each query reads twice: first with size 0 and a null buffer to learn the size, then with that
// size and the caller's buffer.
TEST(ModularQueries, AttributesOpenASessionAndReadByProbeThenFill) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario = TwoDevices();
  // "zo5122" needs 7 bytes with its terminator; reporting 300 shows that the fill uses the probe's
  // answer and neither works out the length nor caps it.
  scenario.devices[1].prefix.probeSize = 300;  // passed on unchanged by the export
  standin_backends::SetScenario(scenario);
  const struct {
    const char* label;
    // The exports share one signature, so one loop covers them. Their first argument does not
    // reach the library: the recorded calls carry the shared session in its place.
    int32_t (*read)(void*, int32_t, char*);
    int32_t attribute;
    const char* text;
    // The size expected in the fill, terminator included: "PXI1Slot3" has 9 characters and gives
    // 10, "Scope" gives 6.
    uint64_t probed;
  } rows[] = {
      {"name", &IviIni_GetModularInstrumentName, 0, "PXI1Slot3", 10},
      {"class", &IviIni_GetModularInstrumentClass, 3, "Scope", 6},
      {"prefix", &IviIni_GetModularInstrumentPrefix, 4, "zo5122", 300},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    standin_backends::ClearCalls();
    // Has to hold more than the 300 bytes announced for the prefix, since the export hands that
    // size on with this buffer.
    char buffer[512] = {};
    // No earlier open: the export's binding opens the shared session.
    EXPECT_EQ(row.read(reinterpret_cast<void*>(0x77), 1, buffer), 0);
    EXPECT_STREQ(buffer, row.text);
    const uint64_t session = backend::CurrentModularSession();
    ASSERT_NE(session, 0u);
    const auto reads = AttributeReads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].arguments,
              (std::vector<uint64_t>{session, 1, uint64_t(row.attribute), 0, 0}));
    EXPECT_EQ(reads[1].arguments,
              (std::vector<uint64_t>{session, 1, uint64_t(row.attribute), row.probed,
                                     Address(buffer)}));
  }
  // Three queries leave one session: the first opens it and the others use it again.
  EXPECT_EQ(standin_backends::OpenSessions().size(), 1u);
}

// With two devices, 0 and 1 are valid. The index is not checked before the call, so 2, 3 and -1
// all come back with the library's own status.
TEST(ModularQueries, IndexBeyondTheDevicesGivesTheLibraryStatus) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario = TwoDevices();
  scenario.badIndexStatus = 0x0BAD;
  standin_backends::SetScenario(scenario);
  char buffer[256];
  // A non-zero fill also exposes a lone terminator written on failure, which a zeroed buffer would
  // hide.
  std::memset(buffer, 'u', sizeof buffer);
  for (const int32_t index : {2, 3, -1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, index, buffer), 0x0BAD);
    EXPECT_EQ(buffer[0], 'u');
  }
}

// A failed open is not reported as such. Both reads are still made with session 0, and the caller
// gets the library's complaint about that session instead of 0x0B0E.
TEST(ModularQueries, AttributesRunWithSessionZeroWhenNoneOpens) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario = TwoDevices();
  scenario.openSessionStatus = 0x0B0E;
  standin_backends::SetScenario(scenario);
  char buffer[256] = {};
  EXPECT_EQ(IviIni_GetModularInstrumentClass(nullptr, 0, buffer), standin_backends::kBadSession);
  const auto reads = AttributeReads();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].arguments[0], 0u);
  EXPECT_EQ(reads[1].arguments[0], 0u);
}

// Unlike the attribute queries, the count neither binds the library nor opens a first session.
// Without one it returns 0 and leaves the output as it was.
TEST(ModularQueries, CountWithoutASessionHasNoEffect) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  int32_t count = 0x5EED;
  // Nothing bound yet: no load is made for the count.
  EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0);
  EXPECT_EQ(count, 0x5EED);
  EXPECT_EQ(standin_backends::LoadCount(Library::Modular), 0);

  // Bound, but the session was closed by a store's close.
  char buffer[256] = {};
  // Binds the library and opens the session that the store's close then ends, which leaves the
  // library bound with no session.
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, buffer), 0);
  IviIni_CloseIniFile(nullptr, 0);
  ASSERT_EQ(backend::CurrentModularSession(), 0u);
  standin_backends::ClearCalls();
  EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0);
  EXPECT_EQ(count, 0x5EED);
  EXPECT_TRUE(standin_backends::Calls(Library::Modular).empty());

  // The next attribute read opens a new session first.
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 1, buffer), 0);
  EXPECT_STREQ(buffer, "PXI1Slot3");
  // Comparing with the stored session shows both that one alone is open and that it is the one in
  // use.
  EXPECT_EQ(standin_backends::OpenSessions(),
            std::vector<uint32_t>{backend::CurrentModularSession()});
}

// The count closes the current session, opens another and counts on that. A device added after the
// first open is therefore included, and the count goes from 2 to 3.
TEST(ModularQueries, CountReplacesTheSessionWithOneThatSeesTodaysDevices) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  char buffer[256] = {};
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, buffer), 0);
  const uint32_t old = backend::CurrentModularSession();

  // The device has to appear after the first session was opened, or the old session could have
  // known it too.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) {
    s.devices.push_back({{"PXI1Slot4"}, {"Switch"}, {"zo2532"}});
  });
  int32_t count = 0;
  EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0);
  EXPECT_EQ(count, 3);
  const uint32_t fresh = backend::CurrentModularSession();
  EXPECT_NE(fresh, old);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{fresh});  // the old one closed
  // Index 2 exists only since the change, so this read shows that later queries work on the new
  // session.
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 2, buffer), 0);
  EXPECT_STREQ(buffer, "PXI1Slot4");
  EXPECT_EQ(AttributeReads().back().arguments[0], fresh);
}

// A count whose close fails keeps the session, which stays the process's own (a read
// through it leaves it open); one whose reopen fails leaves none, and the next read opens
// one. (The test list is found in the sources one line at a time: its name stays on the
// line of TEST.)
TEST(ModularQueries, CountKeepsTheSessionWhenTheCloseFailsAndLeavesNoneWhenTheReopenFails) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(TwoDevices());
  char buffer[256] = {};
  ASSERT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, buffer), 0);
  const uint32_t old = backend::CurrentModularSession();

  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.closeSessionStatus = 0x0C10; });
  int32_t count = 0x5EED;
  EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0x0C10);
  EXPECT_EQ(backend::CurrentModularSession(), old);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{old});
  EXPECT_EQ(count, 0x5EED);
  // The kept session is the process's again: a read through it, ending, leaves it open.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.closeSessionStatus = 0; });
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, buffer), 0);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{old});

  standin_backends::ChangeScenario([](standin_backends::Scenario& s) {
    s.closeSessionStatus = 0;
    s.openSessionStatus = 0x0B0E;
  });
  EXPECT_EQ(IviIni_GetNumberOfModularInstruments(nullptr, &count), 0x0B0E);
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
  EXPECT_TRUE(standin_backends::OpenSessions().empty());
  EXPECT_EQ(count, 0x5EED);

  // The next read binds the library again and opens a new session.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.openSessionStatus = 0; });
  EXPECT_EQ(IviIni_GetModularInstrumentPrefix(nullptr, 1, buffer), 0);
  EXPECT_STREQ(buffer, "zo5122");
  EXPECT_NE(backend::CurrentModularSession(), 0u);
}

// The first call gives the count, the first name and the list; each further call gives the next
// name until the list ends.
TEST(VisaQueries, ForwardTheWalkUnchanged) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  scenario.visaNames = {"GPIB0::1::INSTR", "TCPIP0::10.0.0.9::INSTR"};
  // With the top bit set, a list that was sign-extended on its way would be recorded as
  // 0xFFFFFFFFC0000001.
  scenario.visaList = 0xC0000001u;
  scenario.closeVisaListStatus = 0x0C10;
  standin_backends::SetScenario(scenario);

  int32_t count = 0;
  char name[256] = {};
  uint32_t list = 0;
  EXPECT_EQ(IviIni_GetNumberOfVisaNames(&count, name, &list), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(name, "GPIB0::1::INSTR");
  EXPECT_EQ(list, 0xC0000001u);
  EXPECT_EQ(IviIni_GetNextVisaName(list, name), 0);
  EXPECT_STREQ(name, "TCPIP0::10.0.0.9::INSTR");
  EXPECT_EQ(IviIni_GetNextVisaName(list, name), standin_backends::kEndOfList);
  // A non-zero status shows that the result of closing the list is handed back rather than
  // dropped.
  EXPECT_EQ(IviIni_CloseVisaNameList(list), 0x0C10);

  const auto calls = standin_backends::Calls(Library::Visa);
  // The read past the last name is among the four: the end of the list comes from the library and
  // is not worked out from the count.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<uint64_t>{Address(&count), Address(name), Address(&list)}));
  EXPECT_EQ(calls[1].arguments, (std::vector<uint64_t>{0xC0000001u, Address(name)}));
  EXPECT_EQ(calls[3].arguments, std::vector<uint64_t>{0xC0000001u});
}
