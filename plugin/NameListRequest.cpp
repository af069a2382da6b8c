// GetIOControlNames: the list that the host's instrument-name control offers.
//
// A request never waits for a slow source: the modular-instrument and VISA catalogues
// are refreshed on worker threads and count as empty while their tasks are busy; the
// only wait is one 100 ms pause for a running modular-instrument refresh.
//
// | value | read by | changed by | a read-then-use is safe because |
// |---|---|---|---|
// | the first-request state | every request past the warm-up | the first request past the warm-up: claimed (0 to 1) by compare-and-exchange, done (2) once its full refresh has rebuilt the logical names and started the modular-instrument refresh | of two first requests exactly one claims it; while it is claimed, every other request answers 2 as during the warm-up instead of answering from catalogues nobody has filled yet; a claim whose request fails before it is done is given back (0), so the next request runs as the first |
//
// The catalogues a request reads are taken whole (catalogue/Catalogue.h) and held until
// its array is built; the rows it hands to the assembly point into them.
#include "backend/BackendState.h"
#include "backend/ExportBoundary.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Filters.h"
#include "catalogue/NameArrayBuilder.h"
#include "catalogue/OpenSessionMerge.h"
#include "catalogue/ReusePool.h"
#include "diagnostics/RequestTrace.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"
#include "platform/Platform.h"
#include "plugin/CombineSessions.h"

#include <atomic>
#include <mutex>

using catalogue::NameRows;

namespace {

using hostbind::kAnswerNoResultPointer;
using hostbind::kAnswerOutOfMemory;
using hostbind::kAnswerWarmingUp;
using hostbind::kAnswerWrongTypeOrMode;
using hostbind::VariantRef;

enum : uint8_t { kFirstNotYet = 0, kFirstRunning = 1, kFirstDone = 2 };
constinit std::atomic<uint8_t> gFirstRequest{kFirstNotYet};

constexpr int64_t kModularRefreshSeconds = 20;
constexpr uint32_t kModularWaitMilliseconds = 100;

backend::BackendState& State() { return backend::Backend(); }

// The first request past the warm-up runs as a full refresh; see the table above.
class FirstRequest {
 public:
  enum class Role { Later, First, Wait };

  FirstRequest() {
    if (gFirstRequest.load(std::memory_order_acquire) == kFirstDone) return;
    uint8_t expected = kFirstNotYet;
    if (gFirstRequest.compare_exchange_strong(expected, kFirstRunning,
                                              std::memory_order_acq_rel)) {
      role_ = Role::First;
    } else if (expected == kFirstRunning) {
      role_ = Role::Wait;
    }
  }
  FirstRequest(const FirstRequest&) = delete;
  FirstRequest& operator=(const FirstRequest&) = delete;
  ~FirstRequest() {
    if (role_ == Role::First) gFirstRequest.store(kFirstNotYet, std::memory_order_release);
  }

  Role role() const { return role_; }
  // The full refresh has rebuilt the logical names and started the refreshes.
  void Done() {
    if (role_ != Role::First) return;
    gFirstRequest.store(kFirstDone, std::memory_order_release);
    role_ = Role::Later;
  }

 private:
  Role role_ = Role::Later;
};

// Keeps the VISA resource manager initialised.
void EnsureResourceManager() {
  auto getManager = State().visa.IviIni_GetRsrcMgr.load(std::memory_order_acquire);
  if (getManager == nullptr || getManager() != 0) return;
  if (auto initialise = State().visa.IviIni_InitializeRsrcMgr.load(std::memory_order_acquire)) {
    initialise();
  }
}

void ReloadConfiguration() {
  auto reload = State().config.IviIni_ReloadConfiguration.load(std::memory_order_acquire);
  if (reload == nullptr) return;
  // Under the handle's lock, so that a release cannot close the handle under the reload.
  std::lock_guard<std::mutex> hold(State().configHandleLock);
  reload(State().configHandle.load(std::memory_order_acquire));
}

bool ConfigurationReportsChange() {
  auto changed = State().config.IviIni_ConfigurationChanged.load(std::memory_order_acquire);
  if (changed == nullptr) return false;
  uint8_t flag = 0;
  std::lock_guard<std::mutex> hold(State().configHandleLock);
  changed(State().configHandle.load(std::memory_order_acquire), &flag);
  return flag != 0;
}

// Unlocked: waiting here could mean waiting for a device of the walk. A session closed
// just now answers as not current, which at most starts one refresh more.
bool ModularViewIsCurrent() {
  auto isCurrent =
      State().modular.zoModInst_IsConfigurationCurrent.load(std::memory_order_acquire);
  uint16_t current = 0;
  if (isCurrent != nullptr) {
    isCurrent(State().modInstSession.load(std::memory_order_acquire), &current);
  }
  return current != 0;
}

bool SessionIsOpen() { return State().modInstSession.load(std::memory_order_acquire) != 0; }

bool VisaLibraryBound() {
  return State().visaLibrary.load(std::memory_order_acquire) != nullptr;
}

// The two large row lists are leased from one request to the next: the host asks again
// and again, and a list of that size would otherwise be fresh memory every time.
catalogue::ReusePool<NameRows>& RowPool() {
  static catalogue::ReusePool<NameRows> pool;
  return pool;
}

// What one request reads and makes; the lists stay alive while the rows point into them.
struct Lists {
  catalogue::NameEntryView logical;
  catalogue::NameEntryView modular;
  catalogue::ResourceEntryView visa;
  catalogue::ReusePool<NameRows>::Lease logicalLease{RowPool()};
  catalogue::ReusePool<NameRows>::Lease visaLease{RowPool()};
  NameRows& logicalRows = *logicalLease;
  NameRows modularRows;
  NameRows& visaRows = *visaLease;
  bool searching = false;
};

void CollectLogical(Lists* lists, VariantRef attributes) {
  lists->logical = catalogue::LogicalNameCatalogue().Current();
  catalogue::FilterNameEntries(*lists->logical, &lists->logicalRows, attributes);
}

void CollectModular(Lists* lists, VariantRef attributes, bool busy) {
  lists->modular = catalogue::ModularInstrumentCatalogue().CurrentUnless(busy);
  catalogue::FilterNameEntries(*lists->modular, &lists->modularRows, attributes);
}

void CollectVisa(Lists* lists, VariantRef attributes, bool busy) {
  lists->visa = catalogue::VisaResourceCatalogue().CurrentUnless(busy);
  catalogue::FilterResourceEntries(*lists->visa, &lists->visaRows, attributes);
}

// Modes 0 and 1: one pause for a running modular-instrument refresh, then its catalogue
// if it has finished, else the searching row.
void CollectModularWhileRefreshing(Lists* lists, VariantRef attributes) {
  auto& task = catalogue::ModularInstrumentTask();
  if (task.IsBusy()) platform::SleepMilliseconds(kModularWaitMilliseconds);
  lists->searching = task.IsBusy();
  CollectModular(lists, attributes, lists->searching);
}

// Modes 0 and 1: the VISA names only when no refresh at all is still running.
void CollectVisaWhileRefreshing(Lists* lists, VariantRef attributes) {
  if (catalogue::VisaTask().IsBusy()) lists->searching = true;
  CollectVisa(lists, attributes, lists->searching);
}

void RunFullRefresh(Lists* lists, VariantRef attributes, FirstRequest* first) {
  ReloadConfiguration();
  catalogue::RefreshLogicalNames();
  CollectLogical(lists, attributes);
  auto& modular = catalogue::ModularInstrumentTask();
  if (SessionIsOpen() && !modular.IsBusy()) catalogue::StartTask(modular);
  // The logical names are rebuilt and the modular refresh runs: from here on other
  // requests answer from the catalogues, with the searching row while refreshes run.
  first->Done();
  CollectModularWhileRefreshing(lists, attributes);
  auto& visa = catalogue::VisaTask();
  if (VisaLibraryBound() && !visa.IsBusy()) catalogue::StartTask(visa);
  CollectVisaWhileRefreshing(lists, attributes);
}

void RunChangedRefresh(Lists* lists, VariantRef attributes) {
  if (ConfigurationReportsChange()) {
    ReloadConfiguration();
    catalogue::RefreshLogicalNames();
  }
  CollectLogical(lists, attributes);

  auto& modular = catalogue::ModularInstrumentTask();
  const bool current = ModularViewIsCurrent();
  if (!current && SessionIsOpen() && !modular.IsBusy() &&
      platform::CalendarSeconds() - modular.LastRefresh() > kModularRefreshSeconds) {
    catalogue::StartTask(modular);
  }
  CollectModularWhileRefreshing(lists, attributes);

  uint16_t needed = 0;
  auto refreshNeeded = State().visa.IviIni_GetVisaRefreshNeeded.load(std::memory_order_acquire);
  if (refreshNeeded != nullptr && !catalogue::VisaTask().IsBusy()) refreshNeeded(&needed);
  // The library hands a change out once: a run that started just now may have read the
  // names before it, so a busy task runs once more.
  if (needed != 0 && VisaLibraryBound()) catalogue::StartVisaForChange();
  CollectVisaWhileRefreshing(lists, attributes);
}

void UseCataloguesAsTheyStand(Lists* lists, VariantRef attributes) {
  CollectLogical(lists, attributes);
  CollectModular(lists, attributes, catalogue::ModularInstrumentTask().IsBusy());
  CollectVisa(lists, attributes, catalogue::VisaTask().IsBusy());
}

uint32_t ServeNames(uint32_t applicationReference, const unsigned char* controlType,
                    KdRawHandle* result, VariantRef attributes, int32_t mode,
                    diagnostics::RequestTrace& trace) {
  if (result == nullptr) return kAnswerNoResultPointer;
  if (controlType == nullptr) return kAnswerWrongTypeOrMode;
  if (hostbind::PStrCmp(hostbind::kControlType, hostbind::PStr{controlType}) != 0) {
    return kAnswerWrongTypeOrMode;
  }
  EnsureResourceManager();

  auto& warmUp = catalogue::WarmUpTask();
  if (!warmUp.IsDone()) {
    if (!warmUp.IsBusy()) catalogue::StartWarmUp();
    return kAnswerWarmingUp;
  }
  FirstRequest first;
  if (first.role() == FirstRequest::Role::Wait) return kAnswerWarmingUp;
  if (first.role() == FirstRequest::Role::First) mode = 1;
  trace.Run(mode);

  Lists lists;
  switch (mode) {
    case 0: RunChangedRefresh(&lists, attributes); break;
    case 1: RunFullRefresh(&lists, attributes, &first); break;
    case 2: UseCataloguesAsTheyStand(&lists, attributes); break;
    default: return kAnswerWrongTypeOrMode;
  }
  trace.Refreshed({lists.logicalRows.size(), lists.modularRows.size(), lists.visaRows.size(),
                   lists.searching});

  catalogue::ShownSessions sessions;
  {
    const catalogue::NameEntryView modularSource =
        catalogue::ModularInstrumentCatalogue().CurrentUnless(
            catalogue::ModularInstrumentTask().IsBusy());
    const catalogue::ResourceEntryView visaSource =
        catalogue::VisaResourceCatalogue().CurrentUnless(catalogue::VisaTask().IsBusy());
    const int32_t merged = catalogue::MergeOpenSessions(
        applicationReference, modularSource, visaSource, &sessions, attributes);
    if (merged != 0 && merged != 1) return static_cast<uint32_t>(merged);
  }
  trace.Merged(sessions.classed.size() + sessions.resource.size());

  const NameRows& names = plugin::CombineSessions({&lists.logicalRows, lists.logical.get()},
                                                 {&lists.modularRows, lists.modular.get()},
                                                 sessions.classed);
  const NameRows& visaNames =
      plugin::CombineSessions({&lists.visaRows, lists.visa.get()}, sessions.resource);
  trace.Ordered({names.size(), visaNames.size()});

  hostbind::HostHandle array;
  const int32_t built = catalogue::BuildNameArray(&array, names, visaNames, lists.searching);
  *result = array.raw;
  trace.Assembled();
  return static_cast<uint32_t>(built);
}

}  // namespace

extern "C" uint32_t GetIOControlNames(uint32_t applicationReference,
                                      const unsigned char* controlType, void* /*unused*/,
                                      KdRawHandle* result, void* attributes, int32_t mode) {
  diagnostics::RequestTrace trace(mode);
  // Whatever goes wrong inside (memory, a lock that cannot be taken) is answered as the
  // out-of-memory status; nothing unwinds into the host.
  return trace.Answer(backend::ExportBoundary(static_cast<uint32_t>(kAnswerOutOfMemory), [&] {
    return ServeNames(applicationReference, controlType, result, VariantRef{attributes}, mode,
                      trace);
  }));
}
