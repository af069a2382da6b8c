// The trace never holds a host thread: a sink that does not answer (its appends held at
// a gate, or natively a pipe that nobody reads) holds only the trace's writer, the lines
// that do not fit its queue meanwhile are dropped and counted where they were lost, and
// no host thread opens or writes the file.
#include "diagnostics/TraceWriter.h"
#include "platform/Platform.h"
#include "tests/diagnostics/TraceFile.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/PlatformShim.h"
#include "tests/support/WithinBound.h"
#include "tools/backends/StandInHub.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tracefile::TraceLine;

// A mode-2 request traces its own line and nothing else.
constexpr int32_t kAsItStands = 2;
// The queue's lines and this many more.
constexpr size_t kOver = 50;
constexpr std::chrono::seconds kBound{30};

void StartLab(const std::string& trace) {
  tracefile::SetVariable(trace);
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SmallLab());
  standin::SetOpenSessions({{.name = "Bench", .baseName = "Dmm1"}});
  ASSERT_EQ(harness::AskPastWarmUp(kAsItStands).status, 0u);
  ASSERT_TRUE(harness::WaitForIdleTasks());
}

// `count` requests on a host thread of their own: true when all were answered 0 within
// the bound.
bool AnsweredWithinBound(size_t count) {
  const std::optional<bool> answered =
      testing_support::WithinBound<bool>(kBound, [count] {
        bool all = true;
        for (size_t i = 0; i < count; ++i) {
          const harness::Answer answer = harness::Ask(kAsItStands);
          all = all && answer.status == 0;
          standin::ReleaseAsHost(hostbind::HostHandle{answer.array});
        }
        return all;
      });
  return answered.value_or(false);
}

std::vector<TraceLine> WholeLines(const std::vector<TraceLine>& lines) {
  for (const TraceLine& line : lines) EXPECT_EQ(line.problem, "") << line.raw;
  return lines;
}

// From the last line of `before` on: the held request's line, the queue's worth of
// request lines, the count of those dropped, and the lines after it.
void ExpectDroppedCounted(const std::vector<TraceLine>& lines, size_t before) {
  std::vector<std::string> events;
  for (size_t i = before; i < lines.size(); ++i) events.push_back(lines[i].event);
  const auto dropped = std::find(events.begin(), events.end(), "dropped");
  ASSERT_NE(dropped, events.end()) << "no count of the lines dropped";
  EXPECT_EQ(lines[before + static_cast<size_t>(dropped - events.begin())].Number("lines"),
            static_cast<int64_t>(kOver));
  EXPECT_EQ(std::count(events.begin(), dropped, "request"),
            static_cast<std::ptrdiff_t>(1 + diagnostics::kQueuedLines));
  EXPECT_EQ(std::count(dropped + 1, events.end(), "request"), 1) << "the line after them";
  EXPECT_EQ(std::count(events.begin(), events.end(), "dropped"), 1);
}

}  // namespace

TEST(TraceWriter, ASinkThatDoesNotAnswerHoldsNoHostThreadAndLostLinesAreCounted) {
  const std::string trace = tracefile::ScratchPath();
  StartLab(trace);
  const size_t before = tracefile::ReadLines(trace).size();

  testing_platform::HoldAppends();
  ASSERT_TRUE(AnsweredWithinBound(1));
  ASSERT_TRUE(testing_platform::WaitUntilAppendHeld());
  // The writer waits inside its write; the requests go on, and their lines fill the
  // queue and then are dropped.
  EXPECT_TRUE(AnsweredWithinBound(diagnostics::kQueuedLines + kOver))
      << "a request waited for the trace's file";
  EXPECT_FALSE(diagnostics::AllWritten());
  // The file answers again: once the writer has caught up, a line finds room.
  testing_platform::ReleaseAppends();
  ASSERT_TRUE(tracefile::WaitUntilWritten());
  ASSERT_TRUE(AnsweredWithinBound(1));

  ExpectDroppedCounted(WholeLines(tracefile::ReadLines(trace)), before);
  // Only the writer ever appended: never this thread, nor a host thread of the requests.
  const std::vector<uint32_t> appending = testing_platform::AppendingThreads();
  EXPECT_EQ(std::count(appending.begin(), appending.end(), platform::CurrentThreadId()), 0);
  tracefile::Remove(trace);
}

#if !defined(_WIN32)
// Natively, through the platform layer itself: a named pipe that nobody reads blocks the
// writer's open of it until a reader comes.
TEST(TraceWriter, APipeThatNobodyReadsHoldsNoHostThread) {
  const std::string pipe = tracefile::ScratchPath();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  tracefile::SetVariable(pipe);
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SmallLab());
  // Every request past the warm-up: the first line already holds the writer.
  const std::optional<bool> warm = testing_support::WithinBound<bool>(kBound, [] {
    return harness::AskPastWarmUp(kAsItStands).status == 0 && harness::WaitForIdleTasks();
  });
  ASSERT_TRUE(warm.value_or(false)) << "the warm-up or a request waited for the pipe";
  EXPECT_TRUE(AnsweredWithinBound(diagnostics::kQueuedLines + kOver))
      << "a request waited for the pipe";

  // A reader at last: the writer goes on, and what it writes is whole lines.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(AnsweredWithinBound(1));
  std::string text;
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  for (bool written = false; std::chrono::steady_clock::now() < giveUp;) {
    pollfd wait{reader, POLLIN, 0};
    poll(&wait, 1, 10);
    char buffer[65536];
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (written) {
      break;  // written before this read, and nothing more came
    } else {
      written = diagnostics::AllWritten();
    }
  }
  close(reader);
  unlink(pipe.c_str());
  std::vector<TraceLine> lines;
  for (diagnostics::TraceRecord& record : diagnostics::ParseTraceText(text)) {
    lines.push_back(TraceLine{std::move(record)});
  }
  WholeLines(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().event, "start");
  EXPECT_EQ(tracefile::Events(lines, "dropped").size(), 1u);
  EXPECT_EQ(lines.back().event, "request") << "the request after the reader came";
}
#endif
