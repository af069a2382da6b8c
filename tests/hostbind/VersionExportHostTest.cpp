// A main program that exports "gKDRTVersion" (and not "AZNewHandle") is the host too.
#include "hostbind/HostImport.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hostbind_test;

TEST(VersionExportHost, MainProgramIsTheHostBeforeTheRunTimeLibraries) {
  TestHostModule kdrt("kdrt.dll");
  ASSERT_TRUE(kdrt.loaded());
  const platform::Module main = platform::MainModule();
  ASSERT_EQ(platform::FindExport(main, "AZNewHandle"), nullptr);
  EXPECT_EQ(hostbind::FindHostModule(), main);
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(ModuleId(main)));
}

}  // namespace
