// The three background refresh tasks. Each task type has an accessor of the same name
// that returns its one instance (the function hides the type: write `class VisaTask`
// where the type is meant).
//
// | value | read by | changed by | a read-then-use is safe because |
// |---|---|---|---|
// | busy (each task) | requests, before starting a task and before reading its catalogue | StartTask claims it 0 to 1 by compare-and-exchange on the requesting thread before the worker exists; the worker clears it after its last write | only the claim starts a run, so two requests at once start one; a catalogue read after an idle test is a whole published list (catalogue/Catalogue.h) |
// | again (VisaTask) | the worker at the end of a run | a request whose "refresh needed" found the task busy | the worker looks at it after clearing busy and claims busy back for one more run, so a change that a request took from the library is read by a run that starts after it |
// | done (WarmUpTask) | requests | the warm-up's worker, before it clears busy | a request that claims busy looks at done again before starting, so the warm-up runs at most once whatever the interleaving |
// | lastRefresh (ModularInstrumentTask) | mode-0 requests | the worker, at the start of its run | a single value; a stale read only moves a refresh to the next request |
//
// The worker's writes (its catalogue, lastRefresh, done, the back-end state) become
// visible before busy reads 0 (release store, acquire load).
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

  // Claims the task for one run: busy 0 to 1. False when a run is under way.
  bool Claim() {
    uint8_t idle = 0;
    return busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel);
  }
  // Gives a claim back that no worker took over, and ends a worker's run.
  void Finish() { busy.store(0, std::memory_order_release); }

  std::atomic<uint8_t> busy{0};

 protected:
  constexpr BackgroundTask() = default;
  ~BackgroundTask() = default;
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

  // Asks for one more run after the one under way; see the table above.
  void RunAgainAfterThisRun() { again.store(1, std::memory_order_seq_cst); }
  std::atomic<uint8_t> again{0};

 private:
  // At the end of a run: true when one more run was asked for and this worker holds
  // busy for it; false once busy is clear (or another request has claimed it).
  bool ContinueWithAnotherRun();
};

class WarmUpTask& WarmUpTask();
class ModularInstrumentTask& ModularInstrumentTask();
class VisaTask& VisaTask();

// Starts one run of `task` on a detached worker unless a run is already under way.
// Claims `busy` on the calling thread before the worker exists; when no worker can be
// made, `busy` is cleared again so that a later request retries. Returns true when this
// call started a run.
bool StartTask(BackgroundTask& task);

// The warm-up's start: as StartTask, but never once the warm-up has finished, also when
// it finished between the caller's look at `done` and the claim.
bool StartWarmUp();

// The VISA task's start for a change that the caller took from the library: starts a
// run, or, while one is under way, has that worker run once more after it.
void StartVisaForChange();

}  // namespace catalogue
