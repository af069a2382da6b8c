// The two fatal boxes: text, title, flags and exit code, each in a child process that
// records the box in place of showing it (natively: the text on standard error).
#include "hostbind/FatalBox.h"
#include "tests/hostbind/HostTestSupport.h"
#include "tools/host/HostFunctionList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace hostbind_test;

const std::string kUnresolvedLead =
    "kandrov.lib was unable to locate a suitable location to resolve ";
const std::string kUnresolvedTail =
    ". This may happen when too many instances of Kandro have been loaded into the same "
    "process.";

std::string UnresolvedText(const std::string& name) {
  return kUnresolvedLead + "\"" + name + "\"" + kUnresolvedTail;
}

TEST(FatalBox, ShowsTheTextAndEndsTheProcessWithCode1) {
  struct Row {
    const char* scenario;
    std::string text;
  };
  const Row rows[] = {
      {"outside", "kandrov.lib was not called from a Kandro process."},
      {"no-export", UnresolvedText("DSNewHClr")},
      {"ninth", UnresolvedText("GetIOControlOpenSessionsEx")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scenario);
    const ChildResult child = RunFatalChild(row.scenario);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.output, FatalOutput(row.text));
    EXPECT_EQ(child.exitCode, 1u);
  }
}

TEST(FatalBox, UnresolvedTextHoldsEveryHostFunctionNameInFull) {
  for (const std::string_view listed : standin::kHostFunctionNames) {
    const std::string name(listed);
    SCOPED_TRACE(name);
    char text[hostbind::kFatalTextBytes];
    hostbind::UnresolvedHostFunctionText(name.c_str(), text);
    EXPECT_EQ(text, UnresolvedText(name));
  }
  // A name too long for the box is cut short inside the buffer.
  struct {
    char text[hostbind::kFatalTextBytes];
    char guard[16];
  } buffer;
  std::memset(&buffer, '#', sizeof buffer);
  hostbind::UnresolvedHostFunctionText(std::string(400, 'x').c_str(), buffer.text);
  EXPECT_EQ(std::string(buffer.guard, sizeof buffer.guard), std::string(sizeof buffer.guard, '#'));
  EXPECT_EQ(std::strlen(buffer.text), hostbind::kFatalTextBytes - 1);
  EXPECT_EQ(std::string(buffer.text).rfind(kUnresolvedLead, 0), 0u);
}

}  // namespace
