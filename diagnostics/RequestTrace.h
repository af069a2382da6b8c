// The trace of one name-list request: made when the request comes in, marked where each
// stage ends, and written as one "request" line when the answer goes back.
//
// Hooks: construct it first thing with the mode the host asked for; Run() once the mode
// the request runs as is known (the refresh stage starts there); Refreshed() after the
// source lists are collected, Merged() once the host's open sessions are read and
// sorted into their sources, Ordered() once they are folded into the two lists in
// natural order, Assembled() after the array is built; return through Answer(). A stage
// that was not reached is left out of the line. With the trace off the constructor costs
// one load of a flag and every other call a test of a member.
#pragma once

#include "diagnostics/Trace.h"

#include <cstddef>
#include <cstdint>

namespace diagnostics {

class RequestTrace {
 public:
  // The filtered source lists of the refresh stage.
  struct Sources {
    size_t logical;
    size_t modular;
    size_t visa;
    bool searching;
  };
  // The answer's two groups, once the open sessions are folded in.
  struct Groups {
    size_t names;
    size_t resources;
  };

  explicit RequestTrace(int32_t modeAsked) noexcept : on_(Enabled()) {
    if (on_) Begin(modeAsked);
  }
  RequestTrace(const RequestTrace&) = delete;
  RequestTrace& operator=(const RequestTrace&) = delete;

  void Run(int32_t mode) noexcept {
    if (on_) RecordRun(mode);
  }
  void Refreshed(const Sources& sources) noexcept {
    if (on_) RecordRefreshed(sources);
  }
  // `sessions`: the open sessions that the merge handed back.
  void Merged(size_t sessions) noexcept {
    if (on_) RecordMerged(sessions);
  }
  void Ordered(const Groups& groups) noexcept {
    if (on_) RecordOrdered(groups);
  }
  void Assembled() noexcept {
    if (on_) Mark(kAssembled);
  }
  // Writes the line; returns `status`, the request's answer.
  uint32_t Answer(uint32_t status) noexcept {
    if (on_) WriteLine(status);
    return status;
  }

 private:
  enum Stage { kRun, kRefreshed, kMerged, kOrdered, kAssembled, kStages };

  void Begin(int32_t modeAsked) noexcept;
  void Mark(Stage stage) noexcept;
  void RecordRun(int32_t mode) noexcept;
  void RecordRefreshed(const Sources& sources) noexcept;
  void RecordMerged(size_t sessions) noexcept;
  void RecordOrdered(const Groups& groups) noexcept;
  void WriteLine(uint32_t status) noexcept;

  // Only on_ is set while the trace is off; the rest is written by Begin.
  bool on_;
  int32_t modeAsked_;
  int32_t modeRun_;
  int64_t start_;
  int64_t reached_[kStages];  // the time each stage ended; -1 while it has not
  Sources sources_;
  size_t sessions_;
  Groups groups_;
};

}  // namespace diagnostics
