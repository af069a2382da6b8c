// The three refresh tasks and their start on a detached worker thread.
#include "catalogue/BackgroundTask.h"

#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ConfigurationHandle.h"
#include "diagnostics/TaskTrace.h"
#include "platform/Platform.h"

#include <mutex>
#include <new>

namespace catalogue {
namespace {

// Constant-initialised: loading the system makes them without running any code, and
// they own nothing, so their end does nothing either.
constinit class WarmUpTask gWarmUp;
constinit class ModularInstrumentTask gModularInstruments;
constinit class VisaTask gVisa;

int32_t RunOnWorker(void* task) { return static_cast<BackgroundTask*>(task)->Run(); }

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
    trace.SetStatus(OpenConfigurationIfNone(hold));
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

int32_t ModularInstrumentTask::Run() {
  diagnostics::TaskTrace trace(diagnostics::Task::ModularInstruments);
  // Stamped at the start, so that the request's interval counts from the start of a run.
  lastRefresh.store(platform::CalendarSeconds(), std::memory_order_release);
  try {
    trace.SetStatus(RefreshModularInstruments());
  } catch (const std::bad_alloc&) {
    // The catalogue keeps what was appended; the next run starts it anew.
  }
  trace.End([] { return ModularInstrumentCatalogue().Snapshot().size(); });
  Finish();
  return 1;
}

int32_t VisaTask::Run() {
  diagnostics::TaskTrace trace(diagnostics::Task::Visa);
  try {
    trace.SetStatus(RefreshVisaNames());
  } catch (const std::bad_alloc&) {
    // The catalogue keeps its previous contents.
  }
  trace.End([] { return VisaResourceCatalogue().Snapshot().size(); });
  Finish();
  return 1;
}

bool StartTask(BackgroundTask& task) {
  uint8_t idle = 0;
  // Claimed before the worker exists, so that two requests at once start one run.
  // Acquire: this thread also sees what the previous run wrote before it cleared busy.
  if (!task.busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return false;
  bool started = false;
  try {
    started = platform::StartDetachedThread(&RunOnWorker, &task);
  } catch (const std::bad_alloc&) {
    // No worker: handled as any other failure to make one.
  }
  // Without a worker nobody would ever clear busy; clear it so a later request retries.
  if (!started) task.busy.store(0, std::memory_order_release);
  return started;
}

}  // namespace catalogue
