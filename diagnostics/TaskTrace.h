// The trace of one run of a background task: a "task-start" line when the run begins on
// its worker and a "task-end" line with its duration, the status of the call that ended
// it and the entries its catalogue holds.
//
// Hooks: construct it first thing in the task's Run(); SetStatus() with the result of
// the call that ends the run (a run that ran out of memory has none), or SetStopped()
// for a run given up because its session or resource manager went away; End() before the
// task is marked finished, so that whoever waits for the task finds the line written.
// With the trace off the constructor costs one load of a flag, every other call a test
// of a member, and the entry count is never asked for.
#pragma once

#include "diagnostics/Trace.h"

#include <cstddef>
#include <cstdint>

namespace diagnostics {

enum class Task : uint8_t { WarmUp, ModularInstruments, Visa };

class TaskTrace {
 public:
  // Counts the entries of the task's catalogue; may throw std::bad_alloc.
  using EntryCount = size_t (*)();

  explicit TaskTrace(Task task) noexcept : on_(Enabled()), task_(task) {
    if (on_) Start();
  }
  TaskTrace(const TaskTrace&) = delete;
  TaskTrace& operator=(const TaskTrace&) = delete;

  void SetStatus(int32_t status) noexcept {
    if (!on_) return;
    status_ = status;
    hasStatus_ = true;
  }
  void SetStopped() noexcept { stopped_ = true; }
  // `count` null: the task has no catalogue (the warm-up).
  void End(EntryCount count = nullptr) const noexcept {
    if (on_) WriteEnd(count);
  }

 private:
  void Start() noexcept;
  void WriteEnd(EntryCount count) const noexcept;

  bool on_;
  Task task_;
  bool hasStatus_ = false;
  bool stopped_ = false;
  int32_t status_ = 0;
  int64_t start_ = 0;
};

}  // namespace diagnostics
