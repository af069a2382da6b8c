// Every sequence of a few events against the real system on a small lab (ExplorerLab.h),
// each from the same quiet start in a process of its own, checked once all is quiet:
// the lists as the lab holds them, no searching row, no refresh left wanted, one session
// at most and only when one may be open (ExplorerPromises.h), one store handle of the
// system's own at most, nothing closed twice, used once closed or closed under a call.
//
// Sequences are made one event longer at a time from the events each shorter one could
// take next; of two sequences that differ only in the order of two neighbouring events
// that commute (Commute), only the one in order runs, and a session that opens and closes
// again at once is left out, since it leaves the host as it was.
//
// IVINAMES_EXPLORER_EVENTS sets the longest sequence (3 unless set: the test command's
// run; scripts/explore.sh runs 5), IVINAMES_EXPLORER_JOBS how many run at once (4).
#include "tests/plugin/ExplorerLab.h"
#include "tests/plugin/ForkPerSequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using explorer::Event;

int Setting(const char* variable, int otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

// A sequence as the bytes of its events, as it is handed to the process that runs it.
using Sequence = std::string;

std::vector<Event> Events(const Sequence& sequence) {
  std::vector<Event> events;
  for (const char event : sequence) events.push_back(static_cast<Event>(event));
  return events;
}

// Whether `next` may follow `sequence`: see the top.
bool RunsAfter(const Sequence& sequence, Event next) {
  if (sequence.empty()) return true;
  const auto last = static_cast<Event>(sequence.back());
  if (last == Event::kSessionChange && next == Event::kSessionChange) return false;
  return !explorer::Commute(last, next) || last < next;
}

TEST(SequenceExplorer, EveryShortSequenceKeepsEveryPromise) {
  const int longest = Setting("IVINAMES_EXPLORER_EVENTS", 3);
  const int jobs = Setting("IVINAMES_EXPLORER_JOBS", 4);
  explorer::Settle();
  const auto began = std::chrono::steady_clock::now();
  explorer::ForkedCases cases(jobs, [](const Sequence& sequence) {
    explorer::Lab lab;
    for (const Event event : Events(sequence)) lab.Apply(event);
    explorer::Outcome outcome;
    for (const Event event : lab.Possible()) outcome.possible |= 1u << static_cast<int>(event);
    outcome.findings = lab.Quiet();
    return outcome;
  });

  std::vector<Sequence> level = {{}};
  std::vector<std::string> failures;
  size_t ran = 0;
  std::string counts;
  for (int length = 0; length <= longest && !level.empty(); ++length) {
    std::vector<Sequence> longer;
    cases.Run(level, [&](size_t k, explorer::Outcome outcome) {
      ++ran;
      for (const std::string& finding : outcome.findings) {
        failures.push_back(explorer::Describe(Events(level[k])) + ": " + finding);
      }
      if (length == longest) return;
      for (int e = 0; e < explorer::kEvents; ++e) {
        const auto event = static_cast<Event>(e);
        if ((outcome.possible & (1u << e)) == 0 || !RunsAfter(level[k], event)) continue;
        longer.push_back(level[k] + static_cast<char>(e));
      }
    });
    counts += (counts.empty() ? "" : ", ") + std::to_string(level.size()) + " of " +
              std::to_string(length);
    level = std::move(longer);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%zu sequences of up to %d events (%s) in %.1f s, %d at a time\n", ran, longest,
              counts.c_str(), seconds, jobs);

  std::string shown;
  for (size_t k = 0; k < failures.size() && k < 30; ++k) shown += "\n  " + failures[k];
  EXPECT_TRUE(failures.empty()) << failures.size() << " broken promises, the first:" << shown;
}

}  // namespace
