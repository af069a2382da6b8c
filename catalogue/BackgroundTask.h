// The three background refresh tasks. Each task type has an accessor of the same name
// that returns its one instance (the function hides the type: write `class VisaTask`
// where the type is meant).
//
// A task's `busy` is one state word: idle, running, running with one more run asked for
// (the VISA task, for a change taken while it ran), or, for the warm-up, finished. Every
// change of it is one compare-and-exchange, so a start, a request for another run and
// a worker's end can meet in any order without a moment in between: a run asked for as
// a run ends is either run by that worker or started anew.
//
// Shared value: each task's `busy`
//   Read by: requests, before starting a task and before reading its catalogue
//   Changed by: `StartTask` (idle to running, on the requesting thread before the
//     worker exists), `AskForRun` (running to running-again), the worker's end
//     (running-again to running, or running to idle; the warm-up: running to finished)
//   Safe because: one state word (idle, running, running again, finished), changed by
//     compare-and-exchange only, so no moment lies between a run's end and a run asked
//     for: either that worker runs again or a new one starts; the warm-up's finished
//     state is never left; a catalogue read after an idle test is a whole published
//     list (catalogue/Catalogue.h)
//
// Shared value: each task's `wanted` (modular, VISA)
//   Read by: requests, in every mode (a wanted device refresh starts with no session
//     open too)
//   Changed by: the worker, when its refresh stopped because its session or resource
//     manager went away; a start that could not make a thread
//   Safe because: set before the worker's end, so a request that finds the task idle
//     sees it; cleared by the start that claims the next run, before its worker exists
//
// Shared value: `lastRefresh` (`ModularInstrumentTask`)
//   Read by: mode-0 requests
//   Changed by: the worker, at the start of its run
//   Safe because: a single value; a stale read only moves a refresh to the next request
//
// The worker's writes (its catalogue, lastRefresh, wanted, the back-end state) become
// visible before busy reads idle (release store, acquire load).
#pragma once

#include <atomic>
#include <cstdint>

namespace catalogue {

class BackgroundTask {
 public:
  // One run of the task's job on the worker thread; the result (always 1) is the
  // thread's exit code.
  virtual int32_t Run() = 0;

  // Acquire: a reader that sees it idle also sees everything the worker wrote before.
  bool IsBusy() const {
    const uint8_t state = busy.load(std::memory_order_acquire);
    return state == kRunning || state == kRunAgain;
  }
  // A refresh stopped because what it read through went away, or could not start: the
  // next request starts it, whatever else it would decide.
  bool IsWanted() const { return wanted.load(std::memory_order_acquire); }

 protected:
  enum : uint8_t { kIdle = 0, kRunning = 1, kRunAgain = 2, kFinished = 3 };
  constexpr BackgroundTask() = default;
  ~BackgroundTask() = default;

 public:
  // The transitions of `busy` (see the table above).
  // Idle to running: false when a run is under way (or the warm-up has finished).
  bool Claim() {
    uint8_t idle = kIdle;
    return busy.compare_exchange_strong(idle, kRunning, std::memory_order_acq_rel);
  }
  // Idle to running (true), or, while a run is under way, has it run once more (false).
  bool ClaimOrAskForAnotherRun();
  // The worker's end of one run: true when another run was asked for meanwhile and this
  // worker now makes it, false once the task is idle. Every end to idle (or finished)
  // wakes the pauses that wait for it (PauseWhileBusy).
  bool EndRun();
  // A claim that no worker took over: idle again, and wanted.
  void GiveBack();
  // The worker's end of the warm-up's one run.
  void EndForGood();
  void SetWanted() { wanted.store(true, std::memory_order_release); }
  void ClearWanted() { wanted.store(false, std::memory_order_release); }

 protected:
  uint8_t State() const { return busy.load(std::memory_order_acquire); }

 private:
  std::atomic<uint8_t> busy{kIdle};
  std::atomic<bool> wanted{false};
};

class WarmUpTask final : public BackgroundTask {
 public:
  int32_t Run() override;
  bool IsDone() const { return State() == kFinished; }
};

class ModularInstrumentTask final : public BackgroundTask {
 public:
  int32_t Run() override;
  int64_t LastRefresh() const { return lastRefresh.load(std::memory_order_acquire); }

 private:
  std::atomic<int64_t> lastRefresh{0};
};

class VisaTask final : public BackgroundTask {
 public:
  int32_t Run() override;
};

class WarmUpTask& WarmUpTask();
class ModularInstrumentTask& ModularInstrumentTask();
class VisaTask& VisaTask();

// Starts one run of `task` on a detached worker unless a run is already under way (or
// the warm-up has finished). Claims `busy` on the calling thread before the worker
// exists; when no worker can be made, the task is idle again and wanted, so that a
// later request retries. Returns true when this call started a run.
bool StartTask(BackgroundTask& task);

// The warm-up's start: as StartTask; it never runs again once it has finished.
bool StartWarmUp();

// Pauses the calling thread while `task` is busy, for at most `milliseconds`: ends as
// soon as its run ends. Holds no lock while the run makes its back-end calls.
void PauseWhileBusy(const BackgroundTask& task, uint32_t milliseconds);

// The start for a change that the caller took from a library: starts a run, or, while
// one is under way, has that worker run once more after it.
void StartForChange(BackgroundTask& task);

}  // namespace catalogue
