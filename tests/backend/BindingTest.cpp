// Binding the three back-end libraries: absent, lacking one name, retried, and the
// modular-instrument library tied to the shared session.
#include "tests/backend/BackendTestSupport.h"

using backend_tests::AllExports;
using backend_tests::BoundEntryPoints;
using backend_tests::Outputs;
using standin_backends::Library;

namespace {

constexpr Library kLibraries[] = {Library::Configuration, Library::Visa,
                                  Library::Modular};

// Gives the binder's own status: 0 once every entry point is found, -1 otherwise. For the modular
// library, 0 does not promise an open session.
int32_t Bind(Library library) {
  switch (library) {
    case Library::Configuration:
      return backend::BindConfigurationLibrary();
    case Library::Visa:
      return backend::BindVisaNameLibrary();
    case Library::Modular:
      return backend::BindModularInstrumentLibrary();
  }
  return 0;
}

// The modular library is judged by its shared session, so one that is bound but could not open a
// session counts as not recorded, although its binder answered 0.
bool LibraryRecorded(Library library) {
  switch (library) {
    case Library::Configuration:
      return backend::ConfigurationLibraryBound();
    case Library::Visa:
      return backend::VisaLibraryBound();
    case Library::Modular:
      return backend::CurrentModularSession() != 0;
  }
  return false;
}

// A library without `entryPoint` behaves as if it were not installed: its binder fails
// on every call (loading, searching and releasing it each time), no entry point of it
// is ever kept or called, whichever export asks.
void ExpectLackingLibraryUnused(const char* entryPoint) {
  // The result is dereferenced unchecked, so `entryPoint` must be a name that LibraryOf can assign
  // to a library.
  const Library library = *standin_backends::LibraryOf(entryPoint);
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::LackingFolder(entryPoint)));
  standin_backends::Scenario scenario;
  // One device and one VISA name, so an export that did reach the library would have something to
  // find.
  scenario.devices = {{{"PXI1Slot2"}, {"DMM"}, {"zo4070"}}};
  scenario.visaNames = {"GPIB0::1::INSTR"};
  standin_backends::SetScenario(scenario);

  EXPECT_EQ(Bind(library), -1);
  EXPECT_EQ(Bind(library), -1);
  // Read before the exports run, while the two direct attempts are the only ones to count. Exports
  // may try to bind as well, so the last check compares loads with unloads instead of expecting a
  // fixed number.
  EXPECT_EQ(standin_backends::LoadCount(library), 2);
  EXPECT_EQ(standin_backends::UnloadCount(library), 2);
  // The statuses are dropped here; the call log and the entry-point count below decide. The second
  // round shows that failed attempts leave nothing behind for later calls to use.
  for (int round = 0; round < 2; ++round) {
    for (const auto& call : AllExports()) {
      Outputs outputs;
      call.call(outputs);
    }
  }
  // The streamed message is evaluated only when the expectation fails, so front() is never taken
  // from an empty list.
  EXPECT_TRUE(standin_backends::Calls(library).empty()) << standin_backends::Calls(library).front().entryPoint;
  EXPECT_EQ(BoundEntryPoints(library), 0);
  EXPECT_FALSE(LibraryRecorded(library));
  EXPECT_EQ(Bind(library), -1);
  // Released after each attempt: nothing of it stays loaded.
  EXPECT_EQ(standin_backends::LoadCount(library), standin_backends::UnloadCount(library));
}

}  // namespace

TEST(Binding, AbsentLibrariesFailEveryTimeAndExportsWriteNothing) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const Library library : kLibraries) EXPECT_EQ(Bind(library), -1);
    for (const auto& call : AllExports()) {
      SCOPED_TRACE(call.name);
      Outputs outputs;
      EXPECT_EQ(call.call(outputs), call.statusWhenAbsent);
      // Compared with a freshly preset Outputs, so a single byte written to the buffer shows, even
      // when the export reports failure.
      EXPECT_TRUE(outputs == Outputs());
    }
  }
  for (const Library library : kLibraries) {
    // An attempt that finds no library adds no load, unlike a library lacking a name, which is
    // loaded and released each time.
    EXPECT_EQ(standin_backends::LoadCount(library), 0);
    EXPECT_EQ(BoundEntryPoints(library), 0);
  }
}

TEST(Binding, FailedBindingIsTriedAgainAndOnceBoundStaysBound) {
  for (const Library library : kLibraries) ASSERT_EQ(Bind(library), -1);
  // The libraries appear (as if installed meanwhile): the next call binds them.
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  for (const Library library : kLibraries) {
    SCOPED_TRACE(standin_backends::FileName(library));
    EXPECT_EQ(Bind(library), 0);
    EXPECT_EQ(Bind(library), 0);
    EXPECT_TRUE(LibraryRecorded(library));
    // These numbers follow the entry-point lists in BackendState: a name added to or removed from
    // a list changes its number here.
    EXPECT_EQ(BoundEntryPoints(library), library == Library::Modular ? 5
                                         : library == Library::Visa  ? 7
                                                                     : 12);
    // Bound once: one load reference, never released.
    EXPECT_EQ(standin_backends::UnloadCount(library), 0);
    // Two successful binds but one reference: the second call loaded nothing. This stays last in
    // the loop body because it gives up the reference that the bound entry points rely on.
    EXPECT_EQ(standin_backends::ReleaseAllReferences(library), 1);
  }
}

TEST(Binding, ConfigurationLibraryLackingItsFirstName) {
  ExpectLackingLibraryUnused("IviIni_OpenIniFile");
}

// Eleven of the twelve names can still be found, yet the expected count is 0, not 11: a partial
// set is dropped whole.
TEST(Binding, ConfigurationLibraryLackingItsLastName) {
  ExpectLackingLibraryUnused("IviIni_GetDriverPrefix");
}

// The call that opens the session is present here, so the empty call log also shows that no
// session is opened before the look-up is complete.
TEST(Binding, ModularLibraryLackingTheNeverCalledInt32Read) {
  ExpectLackingLibraryUnused("zoModInst_GetInstalledDeviceAttributeViInt32");
}

TEST(Binding, ModularLibraryLackingItsFirstName) {
  ExpectLackingLibraryUnused("zoModInst_OpenInstalledDevicesSession");
}

TEST(Binding, VisaLibraryLackingItsFirstName) {
  ExpectLackingLibraryUnused("IviIni_GetNumberOfVisaNames");
}

// None of the calls in AllExports is to this name, yet its absence must keep the library's other
// six entry points unused too.
TEST(Binding, VisaLibraryLackingItsLastName) {
  ExpectLackingLibraryUnused("IviIni_CleanupRsrcMgr");
}

TEST(Binding, ModularBinderOpensTheSharedSessionOnce) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);
  ASSERT_EQ(backend::BindModularInstrumentLibrary(), 0);

  const auto opens = standin_backends::Calls("zoModInst_OpenInstalledDevicesSession");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].text, "zoModularInstrument");
  // No scenario is set in this test, so the session number expected is the default one.
  EXPECT_EQ(backend::CurrentModularSession(), standin_backends::Scenario().firstSession);
  EXPECT_EQ(standin_backends::OpenSessions(), std::vector<uint32_t>{standin_backends::Scenario().firstSession});
  EXPECT_EQ(standin_backends::ReleaseAllReferences(Library::Modular), 1);
}

TEST(Binding, ModularLibraryWithoutSessionIsBoundAgainOnEveryCall) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario scenario;
  // A non-zero status makes opening the session fail while all five names are still found.
  scenario.openSessionStatus = 0x0B0E;
  standin_backends::SetScenario(scenario);

  // The binder answers 0 because its status covers the look-up, not the session; with the session
  // still 0, the next call loads and tries again.
  EXPECT_EQ(backend::BindModularInstrumentLibrary(), 0);
  EXPECT_EQ(backend::BindModularInstrumentLibrary(), 0);
  EXPECT_EQ(backend::CurrentModularSession(), 0u);
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 2u);

  // Once a session opens, the binder stops there.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.openSessionStatus = 0; });
  EXPECT_EQ(backend::BindModularInstrumentLibrary(), 0);
  EXPECT_NE(backend::CurrentModularSession(), 0u);
  EXPECT_EQ(backend::BindModularInstrumentLibrary(), 0);
  // Two failed opens and one that worked make three; the fourth bind found the session open and
  // added neither an open nor a load, hence the three references below.
  EXPECT_EQ(standin_backends::Calls("zoModInst_OpenInstalledDevicesSession").size(), 3u);
  // Every binding after a complete look-up keeps its load reference.
  EXPECT_EQ(standin_backends::UnloadCount(Library::Modular), 0);
  EXPECT_EQ(standin_backends::ReleaseAllReferences(Library::Modular), 3);
}
