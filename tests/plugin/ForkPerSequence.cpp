#include "tests/plugin/ForkPerSequence.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

namespace explorer {
namespace {

// A case that runs this long hangs: the driver's own waits give up well before.
constexpr auto kHung = std::chrono::seconds(60);

struct Child {
  pid_t pid = -1;
  int output = -1;
  size_t k = 0;
  std::string report;
  std::chrono::steady_clock::time_point started;
  bool killed = false;
};

// One line per item: the events, then each finding.
std::string Report(const Outcome& outcome) {
  std::string text = "P" + std::to_string(outcome.possible) + "\n";
  for (std::string finding : outcome.findings) {
    for (char& c : finding) {
      if (c == '\n') c = ' ';
    }
    text += "F" + finding + "\n";
  }
  return text;
}

Outcome Parse(std::string_view report) {
  Outcome outcome;
  while (!report.empty()) {
    const size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    if (line.starts_with("P")) outcome.possible = static_cast<uint32_t>(std::stoul(std::string(line.substr(1))));
    if (line.starts_with("F")) outcome.findings.emplace_back(line.substr(1));
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return outcome;
}

[[noreturn]] void RunChild(size_t k, const std::function<Outcome(size_t)>& child, int output) {
  Outcome outcome;
  try {
    outcome = child(k);
  } catch (const std::exception& failure) {
    outcome.findings.push_back(std::string("the case threw: ") + failure.what());
  }
  const std::string report = Report(outcome);
  for (size_t written = 0; written < report.size();) {
    const ssize_t n = write(output, report.data() + written, report.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // No exit handlers: they belong to the parent (and a leak check at each child's end
  // would cost more than the case).
  _exit(0);
}

bool Start(size_t k, const std::function<Outcome(size_t)>& child, Child* started) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    RunChild(k, child, ends[1]);
  }
  close(ends[1]);
  *started = {pid, ends[0], k, {}, std::chrono::steady_clock::now(), false};
  return true;
}

Outcome Finish(Child& child) {
  close(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  Outcome outcome = Parse(child.report);
  if (child.killed) {
    outcome.findings.push_back("the case hung and was ended");
  } else if (WIFSIGNALED(status)) {
    outcome.findings.push_back("the case died of signal " + std::to_string(WTERMSIG(status)));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.findings.push_back("the case ended with status " + std::to_string(WEXITSTATUS(status)));
  } else if (child.report.empty()) {
    outcome.findings.push_back("the case reported nothing");
  }
  return outcome;
}

}  // namespace

void RunEachForked(size_t cases, int parallel, const std::function<Outcome(size_t)>& child,
                   const std::function<void(size_t, Outcome)>& done) {
  std::vector<Child> running;
  size_t next = 0;
  while (next < cases || !running.empty()) {
    while (next < cases && static_cast<int>(running.size()) < parallel) {
      Child started;
      if (!Start(next, child, &started)) {
        done(next, {.findings = {"no process could be made for the case"}});
      } else {
        running.push_back(std::move(started));
      }
      ++next;
    }
    std::vector<pollfd> waits;
    for (const Child& c : running) waits.push_back({c.output, POLLIN, 0});
    poll(waits.data(), waits.size(), 100);
    for (size_t i = running.size(); i-- > 0;) {
      Child& c = running[i];
      if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[4096];
        const ssize_t n = read(c.output, buffer, sizeof buffer);
        if (n > 0) {
          c.report.append(buffer, static_cast<size_t>(n));
          continue;
        }
        const size_t k = c.k;
        Outcome outcome = Finish(c);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        done(k, std::move(outcome));
        continue;
      }
      if (!c.killed && std::chrono::steady_clock::now() - c.started > kHung) {
        kill(c.pid, SIGKILL);
        c.killed = true;
      }
    }
  }
}

}  // namespace explorer
