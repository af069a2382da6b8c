// A task's end line when counting its catalogue fails: the line is still written, and
// nothing escapes to the worker.
#include "diagnostics/TaskTrace.h"
#include "tests/diagnostics/TraceFile.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(TraceTaskEnd, ACountThatRunsOutOfMemoryCostsOnlyTheCount) {
  const std::string path = tracefile::ScratchPath();
  tracefile::SetVariable(path);
  {
    diagnostics::TaskTrace trace(diagnostics::Task::Visa);
    trace.SetStatus(-1);
    trace.End([]() -> size_t { throw std::bad_alloc(); });
  }
  const std::vector<tracefile::TraceLine> lines = tracefile::ReadLines(path);
  tracefile::Remove(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].event, "task-start");
  EXPECT_EQ(lines[1].event, "task-end");
  EXPECT_EQ(lines[1].Field("name"), "visa");
  EXPECT_EQ(lines[1].Field("status"), "0xFFFFFFFF");
  EXPECT_EQ(lines[1].Field("entries"), "unknown");
}

}  // namespace
