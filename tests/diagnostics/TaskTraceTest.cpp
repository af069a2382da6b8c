// Events written straight from their hooks: a task's end line when counting its
// catalogue fails (the line is still written, and nothing escapes to the worker) and
// when its run was stopped, and a
// request line whose every count differs, so that no two fields can stand in for each
// other.
#include "diagnostics/RequestTrace.h"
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
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].event, "start");
  EXPECT_EQ(lines[1].event, "task-start");
  EXPECT_EQ(lines[2].event, "task-end");
  EXPECT_EQ(lines[2].Field("name"), "visa");
  EXPECT_EQ(lines[2].Field("status"), "0xFFFFFFFF");
  EXPECT_EQ(lines[2].Field("entries"), "unknown");
}

// A run given up because its session or resource manager went away says so, rather than
// show a status that no library gave.
TEST(TraceTaskEnd, AStoppedRunSaysStopped) {
  const std::string path = tracefile::ScratchPath();
  tracefile::SetVariable(path);
  {
    diagnostics::TaskTrace trace(diagnostics::Task::ModularInstruments);
    trace.SetStopped();
    trace.End([]() -> size_t { return 2; });
  }
  const std::vector<tracefile::TraceLine> lines =
      tracefile::Events(tracefile::ReadLines(path), "task-end");
  tracefile::Remove(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Field("status"), "stopped");
  EXPECT_EQ(lines[0].Field("entries"), "2");
}

TEST(TraceRequestLine, EachCountStandsInItsOwnField) {
  const std::string path = tracefile::ScratchPath();
  tracefile::SetVariable(path);
  {
    diagnostics::RequestTrace trace(0);
    trace.Run(1);
    trace.Refreshed({.logical = 3, .modular = 5, .visa = 7, .searching = true});
    trace.Merged(11);
    trace.Ordered({.names = 13, .resources = 17});
    trace.Assembled();
    EXPECT_EQ(trace.Answer(0), 0u);
  }
  const std::vector<tracefile::TraceLine> lines =
      tracefile::Events(tracefile::ReadLines(path), "request");
  tracefile::Remove(path);
  ASSERT_EQ(lines.size(), 1u);
  const std::pair<const char*, const char*> fields[] = {
      {"mode", "0"},     {"run", "1"},       {"status", "0"},   {"logical", "3"},
      {"modular", "5"},  {"visa", "7"},      {"searching", "yes"}, {"sessions", "11"},
      {"names", "13"},   {"resources", "17"},
  };
  for (const auto& [key, value] : fields) {
    EXPECT_EQ(lines[0].Field(key), value) << key << " in: " << lines[0].raw;
  }
}

}  // namespace
