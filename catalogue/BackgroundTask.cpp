// The three refresh tasks and their start on a detached worker thread.
#include "catalogue/BackgroundTask.h"

#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ConfigurationHandle.h"
#include "diagnostics/StepTrace.h"
#include "diagnostics/TaskTrace.h"
#include "platform/Platform.h"

#include <mutex>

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
    task->Finish();
    return 1;
  }
}

// Starts a worker for a task that the caller has claimed; gives the claim back when no
// worker can be made, since nobody else would ever clear busy.
bool StartClaimed(BackgroundTask& task) {
  bool started = false;
  try {
    started = platform::StartDetachedThread(&RunOnWorker, &task);
  } catch (...) {
    // No worker: handled as any other failure to make one.
  }
  if (!started) task.Finish();
  return started;
}

}  // namespace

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
    // Under the handle's lock, like every open and close of it.
    const std::lock_guard<std::mutex> hold(backend::Backend().configHandleLock);
    const diagnostics::StepTrace step(diagnostics::Step::StoreOpen);
    const int32_t opened = OpenConfigurationIfNone(hold);
    step.End(opened);
    trace.SetStatus(opened);
  }
  // The binding's session open may have failed; one more try.
  backend::OpenModularSessionIfNone();
  trace.End();
  // Release, and before busy clears: no request may find the warm-up neither busy nor
  // done once it has run.
  done.store(1, std::memory_order_release);
  Finish();
  return 1;
}

namespace {

// One traced run of a refresh: its status, and the entries its catalogue then holds.
// A run that fails inside (memory) has no status; the task goes on as after any run.
void TracedRun(diagnostics::Task task, int32_t (*refresh)(),
               diagnostics::TaskTrace::EntryCount entries) {
  diagnostics::TaskTrace trace(task);
  try {
    trace.SetStatus(refresh());
  } catch (...) {
    // The catalogue keeps what it held.
  }
  trace.End(entries);
}

}  // namespace

int32_t ModularInstrumentTask::Run() {
  // Stamped at the start, so that the request's interval counts from the start of a run.
  lastRefresh.store(platform::CalendarSeconds(), std::memory_order_release);
  TracedRun(diagnostics::Task::ModularInstruments, &RefreshModularInstruments,
            [] { return ModularInstrumentCatalogue().Current()->Entries().size(); });
  Finish();
  return 1;
}

int32_t VisaTask::Run() {
  do {
    TracedRun(diagnostics::Task::Visa, &RefreshVisaNames,
              [] { return VisaResourceCatalogue().Current()->Entries().size(); });
  } while (ContinueWithAnotherRun());
  return 1;
}

bool VisaTask::ContinueWithAnotherRun() {
  if (again.exchange(0, std::memory_order_seq_cst) != 0) return true;
  busy.store(0, std::memory_order_seq_cst);
  // A request may have asked for another run after the exchange above, having still
  // seen busy set: it then either claims busy itself, once it sees it clear, or leaves
  // the run to this worker, which claims it back here.
  if (again.load(std::memory_order_seq_cst) == 0) return false;
  if (!Claim()) return false;
  again.store(0, std::memory_order_seq_cst);
  return true;
}

bool StartTask(BackgroundTask& task) {
  // Claimed before the worker exists, so that two requests at once start one run.
  return task.Claim() && StartClaimed(task);
}

bool StartWarmUp() {
  class WarmUpTask& task = WarmUpTask();
  if (!task.Claim()) return false;
  // done is stored before busy is cleared, so a claim that follows the run's end sees it.
  if (task.IsDone()) {
    task.Finish();
    return false;
  }
  return StartClaimed(task);
}

void StartVisaForChange() {
  class VisaTask& task = VisaTask();
  if (StartTask(task)) return;
  task.RunAgainAfterThisRun();
  // The run may have ended between the failed claim and the note, unseen by it.
  if (!task.Claim()) return;
  task.again.store(0, std::memory_order_seq_cst);
  StartClaimed(task);
}

}  // namespace catalogue
