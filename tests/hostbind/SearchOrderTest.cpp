// The host-module search in a main program that is no host: TLS value, then the
// host-module setting, then an already loaded kdrt.dll, then kdffrt.dll.
#include "hostbind/HostImport.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using namespace hostbind_test;

// The values index the `modules` array in the test below, so both must keep the same order, with
// kNone at 0 for the null entry.
enum class Module { kNone, kA, kB, kKdrt, kKdffrt };

TEST(HostModuleSearch, FollowsTheOrderOfPrecedence) {
  struct Row {
    const char* name;
    bool useTlsIndex;
    Module tlsValue;
    Module setting;
    bool kdrtLoaded;
    bool kdffrtLoaded;
    Module expected;
  };
  // In the third row host_a sits in the TLS slot but the index setting is none, so the search
  // passes it by, finds no module setting and ends at kdrt.dll.
  const Row rows[] = {
      {"TLS value beats all", true, Module::kA, Module::kB, true, true, Module::kA},
      {"null TLS value falls to the setting", true, Module::kNone, Module::kB, true, true,
       Module::kB},
      {"no TLS index: its slot is not read", false, Module::kA, Module::kNone, true, true,
       Module::kKdrt},
      {"setting beats the run-time libraries", false, Module::kNone, Module::kB, true, true,
       Module::kB},
      {"kdrt.dll beats kdffrt.dll", false, Module::kNone, Module::kNone, true, true,
       Module::kKdrt},
      {"null TLS value falls to kdrt.dll", true, Module::kNone, Module::kNone, true, false,
       Module::kKdrt},
      {"kdffrt.dll alone", false, Module::kNone, Module::kNone, false, true, Module::kKdffrt},
      {"nothing at all", true, Module::kNone, Module::kNone, false, false, Module::kNone},
  };
  // These two stay loaded through every row, including the one that expects no host: being loaded
  // is not enough, a setting or TLS value has to name them.
  TestHostModule a("host_a.dll");
  TestHostModule b("host_b.dll");
  ASSERT_TRUE(a.loaded() && b.loaded());
  const HostTlsSlot tls;
  ASSERT_TRUE(tls.made());

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop so that each row's libraries are released at its end; one left
    // loaded would be found by a later row such as "kdffrt.dll alone".
    std::optional<TestHostModule> kdrt;
    std::optional<TestHostModule> kdffrt;
    if (row.kdrtLoaded) {
      ASSERT_TRUE(kdrt.emplace("kdrt.dll").loaded());
    }
    if (row.kdffrtLoaded) {
      ASSERT_TRUE(kdffrt.emplace("kdffrt.dll").loaded());
    }
    // Built after the loading above, since it points into the optionals. A library this row did
    // not load stays null.
    const TestHostModule* const modules[] = {nullptr, &a, &b, kdrt ? &*kdrt : nullptr,
                                             kdffrt ? &*kdffrt : nullptr};
    auto handle = [&](Module which) {
      const TestHostModule* module = modules[static_cast<int>(which)];
      return module == nullptr ? nullptr : module->handle();
    };
    MakeSettings(tls, row.useTlsIndex, handle(row.tlsValue), handle(row.setting));

    const platform::Module expected = handle(row.expected);
    EXPECT_EQ(hostbind::FindHostModule(), expected);
    // With no host, the first forwarded call would show the fatal box and end the test program, so
    // the last row checks the search alone.
    if (expected != nullptr) {
      EXPECT_EQ(CallEveryHostFunction(), MarksOf(ModuleId(expected)));
    }
  }
}

// Neither library may be loaded when this starts, which is why the test above must have released
// its own.
TEST(HostModuleSearch, LoadsNothing) {
  // From this folder a search that loaded by name would find both run-time libraries.
  // (Natively the test programs' run path "." makes the current folder searched too.)
  std::error_code failed;
  // Changes the current folder for the whole process, and it is not put back afterwards.
  std::filesystem::current_path(ModuleFolder(), failed);
  ASSERT_FALSE(failed) << failed.message();
  const HostTlsSlot tls;
  // With a null TLS value and no module setting, the search has to go on to the two run-time
  // libraries.
  MakeSettings(tls, true, nullptr, nullptr);

  EXPECT_EQ(hostbind::FindHostModule(), nullptr);
  // A null search result alone would not show that nothing was loaded along the way, so both names
  // are looked up among the loaded modules as well.
  EXPECT_EQ(platform::LoadedModule("kdrt.dll"), nullptr);
  EXPECT_EQ(platform::LoadedModule("kdffrt.dll"), nullptr);
}

}  // namespace
