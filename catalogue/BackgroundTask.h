// The three background refresh tasks. Each task type has an accessor of the same name
// that returns its one instance (the function hides the type: write `class VisaTask`
// where the type is meant).
//
// Each is one process-wide object whose `busy` flag
// is the only rule between threads: set by the requesting thread before the worker
// exists, cleared by the worker after its last write to its catalogue and to the
// back-end state; a catalogue is not read while its task is busy.
#pragma once

#include <atomic>
#include <cstdint>

namespace catalogue {

class BackgroundTask {
 public:
  // One run of the task's job on the worker thread; the result (always 1) is the
  // thread's exit code.
  virtual int32_t Run() = 0;

  // Acquire: a reader that sees 0 also sees everything the worker wrote before
  // clearing it.
  bool IsBusy() const { return busy.load(std::memory_order_acquire) != 0; }

  std::atomic<uint8_t> busy{0};

 protected:
  constexpr BackgroundTask() = default;
  ~BackgroundTask() = default;
  // Release: the run's writes become visible before the flag reads 0.
  void Finish() { busy.store(0, std::memory_order_release); }
};

class WarmUpTask final : public BackgroundTask {
 public:
  int32_t Run() override;
  bool IsDone() const { return done.load(std::memory_order_acquire) != 0; }
  std::atomic<uint8_t> done{0};
};

class ModularInstrumentTask final : public BackgroundTask {
 public:
  int32_t Run() override;
  int64_t LastRefresh() const { return lastRefresh.load(std::memory_order_acquire); }
  std::atomic<int64_t> lastRefresh{0};
};

class VisaTask final : public BackgroundTask {
 public:
  int32_t Run() override;
};

class WarmUpTask& WarmUpTask();
class ModularInstrumentTask& ModularInstrumentTask();
class VisaTask& VisaTask();

// Starts one run of `task` on a detached worker unless a run is already under way.
// Claims `busy` atomically (0 to 1) on the calling thread before the worker exists;
// when no worker can be made, `busy` is cleared again so that a later request retries.
// Returns true when this call started a run.
bool StartTask(BackgroundTask& task);

}  // namespace catalogue
