// A main program that exports "gKDRTVersion" (and not "AZNewHandle") is the host too.
#include "hostbind/HostImport.h"
#include "tests/hostbind/HostTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using namespace hostbind_test;

TEST(VersionExportHost, MainProgramIsTheHostBeforeTheRunTimeLibraries) {
  TestHostModule kdrt("kdrt.dll");
  ASSERT_TRUE(kdrt.loaded());
  const HMODULE main = GetModuleHandleA(nullptr);
  ASSERT_EQ(GetProcAddress(main, "AZNewHandle"), nullptr);
  EXPECT_EQ(hostbind::FindHostModule(), reinterpret_cast<platform::Module>(main));
  EXPECT_EQ(CallEveryHostFunction(), MarksOf(ModuleId(main)));
}

}  // namespace
