// Runs each of many cases in a process of its own that starts from one state of the
// calling process (the system's state is process-wide and cannot be reset): at
// construction a few servers are forked from the caller as it stands, and each case runs
// in a child that a server forks from itself. So a case starts from the state at
// construction whatever the caller does afterwards, and the forks, which cost with the
// size of what is forked, copy only that state and run side by side. The caller must
// have no thread but the calling one at construction. A case reports a number and its
// findings; a case that dies (a signal, a sanitizer's report) or hangs is a finding too.
// POSIX only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace explorer {

struct Outcome {
  uint32_t possible = 0;  // what the case tells its caller (a set of events)
  std::vector<std::string> findings;
};

class ForkedCases {
 public:
  // `parallel` servers, each running one case at a time: `child(input)` in a fresh child.
  ForkedCases(int parallel, std::function<Outcome(const std::string& input)> child);
  ~ForkedCases();
  ForkedCases(const ForkedCases&) = delete;
  ForkedCases& operator=(const ForkedCases&) = delete;

  // Runs a case for each input and gives `done(k, outcome)` each outcome as it comes.
  void Run(const std::vector<std::string>& inputs,
           const std::function<void(size_t, Outcome)>& done);

 private:
  struct Server {
    pid_t pid = -1;
    int commands = -1;  // to the server
    int reports = -1;   // from it
  };
  std::vector<Server> servers_;
};

}  // namespace explorer
