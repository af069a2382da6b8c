// The three refresh tasks and their start on a detached worker thread.
#include "catalogue/BackgroundTask.h"

#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "diagnostics/StepTrace.h"
#include "diagnostics/TaskTrace.h"
#include "platform/Platform.h"

namespace catalogue {
namespace {

// Constant-initialised: loading the system makes them without running any code, and
// they own nothing, so their end does nothing either.
constinit class WarmUpTask gWarmUp;
constinit class ModularInstrumentTask gModularInstruments;
constinit class VisaTask gVisa;

// Nothing thrown inside a run may end the host's process; the task is left idle so that
// a later request retries.
int32_t RunOnWorker(void* context) {
  auto* task = static_cast<BackgroundTask*>(context);
  try {
    return task->Run();
  } catch (...) {
    task->GiveBack();
    return 1;
  }
}

// Starts a worker for a task that the caller has claimed; gives the claim back when no
// worker can be made, since nobody else would ever end it.
bool StartClaimed(BackgroundTask& task) {
  // Cleared before the worker exists: whatever wanted the run, this run serves it, and
  // the worker may want another.
  task.ClearWanted();
  bool started = false;
  try {
    started = platform::StartDetachedThread(&RunOnWorker, &task);
  } catch (...) {
    // No worker: handled as any other failure to make one.
  }
  if (!started) task.GiveBack();
  return started;
}

// One traced run of a refresh: its status, and the entries its catalogue then holds.
// A run that fails inside (memory) has no status; the task goes on as after any run.
// A refresh that was given up because its session or manager went away is wanted again.
void TracedRun(BackgroundTask& owner, diagnostics::Task task, int32_t (*refresh)(bool*),
               diagnostics::TaskTrace::EntryCount entries) {
  diagnostics::TaskTrace trace(task);
  try {
    bool abandoned = false;
    const int32_t status = refresh(&abandoned);
    if (abandoned) {
      owner.SetWanted();
      trace.SetStopped();
    } else {
      trace.SetStatus(status);
    }
  } catch (...) {
    // The catalogue keeps what it held.
  }
  trace.End(entries);
}

}  // namespace

bool BackgroundTask::ClaimOrAskForAnotherRun() {
  uint8_t state = busy.load(std::memory_order_acquire);
  for (;;) {
    uint8_t next = state;
    if (state == kIdle) next = kRunning;
    if (state == kRunning) next = kRunAgain;
    if (next == state) return false;  // another run is asked for already, or finished
    if (busy.compare_exchange_weak(state, next, std::memory_order_acq_rel)) {
      return state == kIdle;
    }
  }
}

bool BackgroundTask::EndRun() {
  uint8_t state = busy.load(std::memory_order_acquire);
  for (;;) {
    const uint8_t next = state == kRunAgain ? kRunning : kIdle;
    // Release: what this run wrote is seen by whoever sees the task idle.
    if (busy.compare_exchange_weak(state, next, std::memory_order_acq_rel)) {
      if (next == kIdle) platform::WakePauses();
      return next == kRunning;
    }
  }
}

void BackgroundTask::GiveBack() {
  busy.store(kIdle, std::memory_order_release);
  SetWanted();
  platform::WakePauses();
}

void BackgroundTask::EndForGood() {
  busy.store(kFinished, std::memory_order_release);
  platform::WakePauses();
}

void PauseWhileBusy(const BackgroundTask& task, uint32_t milliseconds) {
  platform::PauseUntil(
      milliseconds,
      [](const void* context) { return !static_cast<const BackgroundTask*>(context)->IsBusy(); },
      &task);
}

class WarmUpTask& WarmUpTask() { return gWarmUp; }
class ModularInstrumentTask& ModularInstrumentTask() { return gModularInstruments; }
class VisaTask& VisaTask() { return gVisa; }

int32_t WarmUpTask::Run() {
  diagnostics::TaskTrace trace(diagnostics::Task::WarmUp);
  // The results show later, as bound entry points or as none.
  backend::BindConfigurationLibrary();
  backend::BindModularInstrumentLibrary();
  backend::BindVisaNameLibrary();
  {
    // The store is opened through its library: without one no open is made, and the
    // trace shows none.
    const bool made = backend::ConfigurationLibraryBound();
    const diagnostics::StepTrace step(diagnostics::Step::StoreOpen);
    const int32_t opened = backend::OpenConfigurationIfNone();
    if (made) step.End(opened);
    trace.SetStatus(opened);
  }
  // The binding's session open may have failed; one more try.
  backend::OpenModularSessionIfNone();
  trace.End();
  // One store: no request can find the warm-up neither running nor finished.
  EndForGood();
  return 1;
}

int32_t ModularInstrumentTask::Run() {
  do {
    // Stamped at the start, so that the request's interval counts from the start of a
    // run.
    lastRefresh.store(platform::CalendarSeconds(), std::memory_order_release);
    // This run reads the devices through a session it opens itself, so a change that a
    // program's device count took is read now.
    backend::ClearNotedDeviceChange();
    TracedRun(*this, diagnostics::Task::ModularInstruments, &RefreshModularInstruments,
              [] { return ModularInstrumentCatalogue().Current()->Entries().size(); });
  } while (EndRun());
  return 1;
}

int32_t VisaTask::Run() {
  do {
    TracedRun(*this, diagnostics::Task::Visa, &RefreshVisaNames,
              [] { return VisaResourceCatalogue().Current()->Entries().size(); });
  } while (EndRun());
  return 1;
}

bool StartTask(BackgroundTask& task) {
  // Claimed before the worker exists, so that two requests at once start one run.
  return task.Claim() && StartClaimed(task);
}

bool StartWarmUp() { return StartTask(WarmUpTask()); }

void StartForChange(BackgroundTask& task) {
  if (task.ClaimOrAskForAnotherRun()) StartClaimed(task);
}

}  // namespace catalogue
