// A main program that exports "AZNewHandle" (and the host functions) is the host,
// unless the TLS value or the host-module setting names another module.
#include "hostbind/HostImport.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hostbind_test;

// Makes no settings of its own, so it holds only while none are in force. The next test leaves
// those of its last row behind and therefore has to run after this one.
TEST(MainProgramHost, EveryFunctionResolvesInTheMainProgram) {
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(ModuleId(platform::MainModule())));
}

TEST(MainProgramHost, ComesAfterTheSettingsAndBeforeTheRunTimeLibraries) {
  TestHostModule a("host_a.dll");
  TestHostModule b("host_b.dll");
  TestHostModule kdrt("kdrt.dll");
  TestHostModule kdffrt("kdffrt.dll");
  // Both run-time libraries stay loaded for all rows; otherwise the rows that expect the main
  // program would not show that it comes before them.
  ASSERT_TRUE(a.loaded() && b.loaded() && kdrt.loaded() && kdffrt.loaded());
  const platform::Module main = platform::MainModule();
  const HostTlsSlot tls;
  ASSERT_TRUE(tls.made());
  struct Row {
    const char* name;
    bool useTlsIndex;
    platform::Module tlsValue;
    platform::Module setting;
    platform::Module expected;
  };
  const Row rows[] = {
      {"main program beats kdrt.dll and kdffrt.dll", false, nullptr, nullptr, main},
      {"null TLS value falls to the main program", true, nullptr, nullptr, main},
      {"setting beats the main program", false, nullptr, a.handle(), a.handle()},
      {"TLS value beats setting and main program", true, b.handle(), a.handle(), b.handle()},
  };
  // Each row sets everything anew, so nothing carries over from the row before. The calls after
  // the search show that the forwarding entries follow the change too: natively host_a and host_b
  // share a key, yet the last two rows must get different marks.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MakeSettings(tls, row.useTlsIndex, row.tlsValue, row.setting);
    EXPECT_EQ(hostbind::FindHostModule(), row.expected);
    EXPECT_EQ(CallEveryHostFunction(), MarksOf(ModuleId(row.expected)));
  }
}

}  // namespace
