// The harness itself: which stand-ins a test program finds, and what they forward.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "tests/fakes/FakeBackends.h"

using fakes::Library;

namespace {

// The first two tests loop over this list, so a library missing from it would go unchecked in
// both.
constexpr Library kLibraries[] = {Library::Configuration, Library::Visa,
                                  Library::Modular};

// When the lookup fails the zeroed buffer stays as it is, so the result is an empty string and the
// folder check on it fails.
std::string PathOf(HMODULE module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, sizeof path);
  return path;
}

}  // namespace

TEST(FakeBackends, WithNoFolderSelectedNoLibraryIsFound) {
  for (const Library library : kLibraries) {
    EXPECT_EQ(LoadLibraryA(fakes::FileName(library)), nullptr)
        << fakes::FileName(library);
  }
  EXPECT_FALSE(fakes::SelectBackends("no_such_folder"));
}

TEST(FakeBackends, SelectedFolderSuppliesTheLibrariesAndTheyAnswerThroughTheHub) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  for (const Library library : kLibraries) {
    const HMODULE module = LoadLibraryA(fakes::FileName(library));
    ASSERT_NE(module, nullptr) << fakes::FileName(library);
    // A bare name could resolve to a copy elsewhere on the search path, so the loaded module's own
    // path has to show the selected folder.
    EXPECT_NE(PathOf(module).find("\\backends\\full\\"), std::string::npos)
        << PathOf(module);
    EXPECT_EQ(fakes::LoadCount(library), 1);
  }
  fakes::Scenario scenario;
  scenario.reloadStatus = 0x0E01;
  fakes::SetScenario(scenario);
  // GetModuleHandleA adds no load reference, which keeps the count at the one taken in the loop.
  // The step through void (*)() avoids the compiler's warning about casting between unlike
  // function types.
  const auto reload = reinterpret_cast<int32_t (*)(void*)>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("stalwen.dll"), "IviIni_ReloadConfiguration")));
  ASSERT_NE(reload, nullptr);
  // The handle is a made-up address that is only passed along and logged, so 0x1234 must come back
  // as the single recorded argument.
  EXPECT_EQ(reload(reinterpret_cast<void*>(0x1234)), 0x0E01);
  const auto calls = fakes::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, std::vector<uint64_t>{0x1234});
  EXPECT_EQ(calls[0].result, 0x0E01);

  // This comes last because unmapping the library leaves the reload pointer dangling.
  EXPECT_EQ(fakes::ReleaseAllReferences(Library::Configuration), 1);
  EXPECT_EQ(fakes::UnloadCount(Library::Configuration), 1);
  EXPECT_EQ(GetModuleHandleA("stalwen.dll"), nullptr);
}

TEST(FakeBackends, LackingFolderLacksExactlyThatName) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::LackingFolder("IviIni_GetDriverPrefix")));
  const HMODULE config = LoadLibraryA("stalwen.dll");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(GetProcAddress(config, "IviIni_GetDriverPrefix"), nullptr);
  // Finding a neighbouring export shows that the null above means one missing name, not an empty
  // library.
  EXPECT_NE(GetProcAddress(config, "IviIni_GetDriverClassByIndex"), nullptr);
  // The other two libraries beside it are complete.
  const HMODULE modular = LoadLibraryA("zoModInst_64.dll");
  ASSERT_NE(modular, nullptr);
  EXPECT_NE(GetProcAddress(modular, "zoModInst_GetInstalledDeviceAttributeViInt32"),
            nullptr);
}

TEST(FakeBackends, GateHoldsACallUntilReleased) {
  ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
  const auto rsrcMgr = reinterpret_cast<int32_t (*)()>(reinterpret_cast<void (*)()>(
      GetProcAddress(LoadLibraryA("stalwen_visa.dll"), "IviIni_GetRsrcMgr")));
  ASSERT_NE(rsrcMgr, nullptr);
  // 7 differs from the initial 0 of both the scenario value and the local result, so only a
  // completed call can produce it.
  fakes::ChangeScenario([](fakes::Scenario& s) { s.rsrcMgr = 7; });
  // The gate must close before the thread starts, or the call could run through and never be held.
  fakes::Hold("IviIni_GetRsrcMgr");
  int32_t result = 0;
  std::thread caller([&] { result = rsrcMgr(); });
  ASSERT_TRUE(fakes::WaitUntilHeld("IviIni_GetRsrcMgr"));
  EXPECT_EQ(fakes::HeldCalls("IviIni_GetRsrcMgr"), 1);
  // The call is logged before it waits, so its entry already exists here, still without a result.
  EXPECT_FALSE(fakes::Calls("IviIni_GetRsrcMgr")[0].result.has_value());
  fakes::Release("IviIni_GetRsrcMgr");
  // Joining first makes the worker's write to the captured result visible and finished before it
  // is read.
  caller.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(fakes::Calls("IviIni_GetRsrcMgr")[0].result, 7);
}
