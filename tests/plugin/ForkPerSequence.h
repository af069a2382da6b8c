// Runs each of many cases in a process of its own, forked from the calling one, so that
// every case starts from the calling process's state as it stands (the system's state is
// process-wide and cannot be reset). The calling process must have no thread but the
// calling one. A case reports a few numbers and its findings; a case that dies (a
// signal, a sanitizer's report) or hangs is a finding too. POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace explorer {

struct Outcome {
  uint32_t possible = 0;  // what the case tells its caller (a set of events)
  std::vector<std::string> findings;
};

// Runs `child(k)` in a fresh child process for each k < cases, at most `parallel` at
// once, and gives `done(k, outcome)` each outcome in this process as it comes in.
void RunEachForked(size_t cases, int parallel, const std::function<Outcome(size_t)>& child,
                   const std::function<void(size_t, Outcome)>& done);

}  // namespace explorer
