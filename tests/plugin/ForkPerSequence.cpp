/*
 * Runs cases in processes of their own, several at a time. The constructor forks long-lived
 * servers, each tied to the caller by a command pipe and a report pipe. Run hands one input to
 * each idle server and waits for reports; the server forks a child per case, so a crash, a hang or
 * changed process state stays in that child. Inputs and reports cross the pipes as a length and
 * bytes, a report being text lines that Report writes and Parse reads. The destructor sends the
 * quit word and waits for the servers.
 */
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
constexpr int kHungMilliseconds = 60'000;
// Sent where a length would stand, so ReceiveFramed returns true on it without touching the text,
// and Serve has to check the size as well.
constexpr uint32_t kQuit = 0xFFFFFFFF;

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// False also when the other end closes before all the bytes have come, since read then returns 0.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A length, then that many bytes.
bool SendFramed(int fd, const std::string& text) {
  const auto size = static_cast<uint32_t>(text.size());
  return WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), text.size());
}

bool ReceiveFramed(int fd, std::string* text, uint32_t* size) {
  if (!ReadAll(fd, size, sizeof *size)) return false;
  if (*size == kQuit) return true;
  text->resize(*size);
  return ReadAll(fd, text->data(), *size);
}

// One line per item: the number, then each finding.
std::string Report(const Outcome& outcome) {
  std::string text = "P" + std::to_string(outcome.possible) + "\n";
  for (std::string finding : outcome.findings) {
    // A line break inside a finding would split it, and Parse would drop the rest or take it for
    // another item. With possible 5 and the finding "a\nb" the lines are "P5" and "Fa b".
    for (char& c : finding) {
      if (c == '\n') c = ' ';
    }
    text += "F" + finding + "\n";
  }
  return text;
}

// Lines with neither letter are passed over, and without a P line `possible` keeps its default, as
// for a case that died before it reported.
Outcome Parse(std::string_view report) {
  Outcome outcome;
  while (!report.empty()) {
    const size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    if (line.starts_with("P")) {
      outcome.possible = static_cast<uint32_t>(std::stoul(std::string(line.substr(1))));
    }
    if (line.starts_with("F")) outcome.findings.emplace_back(line.substr(1));
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 1);
  }
  return outcome;
}

// No exit handlers in a forked process: they belong to the caller (and a leak check at
// each case's end would cost more than the case).
[[noreturn]] void RunCase(const std::string& input,
                          const std::function<Outcome(const std::string&)>& child, int out) {
  Outcome outcome;
  try {
    outcome = child(input);
  } catch (const std::exception& failure) {
    outcome.findings.push_back(std::string("the case threw: ") + failure.what());
  }
  const std::string report = Report(outcome);
  WriteAll(out, report.data(), report.size());
  _exit(0);
}

// One case in a child of this server; its report, with a finding for a death or a hang.
std::string OneCase(const std::string& input,
                    const std::function<Outcome(const std::string&)>& child) {
  int ends[2];
  if (pipe(ends) != 0) return "Fno pipe could be made for the case\n";
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return "Fno process could be made for the case\n";
  }
  if (pid == 0) {
    close(ends[0]);
    RunCase(input, child, ends[1]);
  }
  // With this copy closed the child holds the write end alone, so read returns 0 once the child
  // ends; left open, it would keep the loop waiting until the time limit.
  close(ends[1]);
  std::string report;
  bool hung = false;
  // One limit for the whole case, not for each wait: after 20 s of running, the next poll gets at
  // most 40 s.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHungMilliseconds);
  for (;;) {
    pollfd wait{ends[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      hung = true;
      break;
    }
    // A timeout or an interrupted wait goes back to the check of the time left.
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Asked first, because the SIGKILL sent above would otherwise be reported as the case's own
  // death by a signal.
  if (hung) {
    report += "Fthe case hung and was ended\n";
  } else if (WIFSIGNALED(status)) {
    report += "Fthe case died of signal " + std::to_string(WTERMSIG(status)) + "\n";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report += "Fthe case ended with status " + std::to_string(WEXITSTATUS(status)) + "\n";
  } else if (report.empty()) {
    report += "Fthe case reported nothing\n";
  }
  return report;
}

[[noreturn]] void Serve(int commands, int reports,
                        const std::function<Outcome(const std::string&)>& child) {
  std::string input;
  uint32_t size = 0;
  // Ends on the quit word and also when the command pipe closes, so a server does not outlive a
  // caller that died.
  while (ReceiveFramed(commands, &input, &size) && size != kQuit) {
    if (!SendFramed(reports, OneCase(input, child))) break;
  }
  _exit(0);
}

}  // namespace

ForkedCases::ForkedCases(int parallel, std::function<Outcome(const std::string&)> child) {
  // A server that has ended is found by its reports, not by a signal on writing to it.
  signal(SIGPIPE, SIG_IGN);
  std::fflush(nullptr);  // nothing buffered here is written again by a server
  // When a pipe or a fork fails, the servers made so far are kept and Run works with those.
  for (int k = 0; k < parallel; ++k) {
    int toServer[2];
    int fromServer[2];
    if (pipe(toServer) != 0) break;
    if (pipe(fromServer) != 0) {
      close(toServer[0]);
      close(toServer[1]);
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(toServer[1]);
      close(fromServer[0]);
      // The other servers' pipes are not this one's to hold open.
      for (const Server& other : servers_) {
        // A copy of another server's command end would keep that pipe open after the caller closed
        // it, and that server would not see its input end.
        close(other.commands);
        close(other.reports);
      }
      Serve(toServer[0], fromServer[1], child);
    }
    close(toServer[0]);
    close(fromServer[1]);
    if (pid < 0) {
      close(toServer[1]);
      close(fromServer[0]);
      break;
    }
    servers_.push_back({pid, toServer[1], fromServer[0]});
  }
}

ForkedCases::~ForkedCases() {
  for (const Server& server : servers_) {
    const uint32_t quit = kQuit;
    WriteAll(server.commands, &quit, sizeof quit);
    close(server.commands);
    close(server.reports);
    waitpid(server.pid, nullptr, 0);
  }
}

void ForkedCases::Run(const std::vector<std::string>& inputs,
                      const std::function<void(size_t, Outcome)>& done) {
  constexpr size_t kIdle = static_cast<size_t>(-1);
  // The input each server works on, by index. A server has one case at a time, so its next report
  // belongs to that input; `done` gets the indexes in the order cases finish.
  std::vector<size_t> running(servers_.size(), kIdle);
  size_t next = 0;
  size_t left = inputs.size();
  if (servers_.empty() && left > 0) {
    for (size_t k = 0; k < inputs.size(); ++k) done(k, {.findings = {"no process could be made"}});
    return;
  }
  while (left > 0) {
    for (size_t s = 0; s < servers_.size() && next < inputs.size(); ++s) {
      if (running[s] != kIdle) continue;
      if (!SendFramed(servers_[s].commands, inputs[next])) {
        done(next, {.findings = {"the case could not be handed on"}});
        --left;
      } else {
        running[s] = next;
      }
      ++next;
    }
    std::vector<pollfd> waits;
    for (const Server& server : servers_) waits.push_back({server.reports, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) <= 0) continue;
    for (size_t s = 0; s < servers_.size(); ++s) {
      // A hang-up counts too: a server that died sends no report, and the failed receive below
      // turns its case into a finding instead of an endless wait.
      if (running[s] == kIdle || (waits[s].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      std::string report;
      uint32_t size = 0;
      const size_t k = running[s];
      running[s] = kIdle;
      --left;
      if (!ReceiveFramed(servers_[s].reports, &report, &size)) {
        done(k, {.findings = {"the server of the case ended"}});
        continue;
      }
      done(k, Parse(report));
    }
  }
}

}  // namespace explorer
