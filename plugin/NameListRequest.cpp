// GetIOControlNames: the list that the host's instrument-name control offers.
//
// A request never waits for a slow source: the modular-instrument and VISA catalogues
// are refreshed on worker threads and count as empty while their tasks are busy; the
// only wait is one 100 ms pause for a running modular-instrument refresh.
#include "backend/BackendState.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Filters.h"
#include "catalogue/NameArrayBuilder.h"
#include "catalogue/NaturalOrder.h"
#include "catalogue/OpenSessionMerge.h"
#include "diagnostics/RequestTrace.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"
#include "platform/Platform.h"
#include "plugin/CombineSessions.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

using catalogue::NameEntryList;
using catalogue::ResourceEntryList;

namespace {

using hostbind::kAnswerNoResultPointer;
using hostbind::kAnswerOutOfMemory;
using hostbind::kAnswerWarmingUp;
using hostbind::kAnswerWrongTypeOrMode;

// Set by the first request that gets past the warm-up; that request runs as a full
// refresh. An atomic exchange, so that of two first requests at once exactly one runs
// as mode 1.
constinit std::atomic<uint8_t> gFirstRequestDone{0};

constexpr int64_t kModularRefreshSeconds = 20;
constexpr uint32_t kModularWaitMilliseconds = 100;

backend::BackendState& State() { return backend::Backend(); }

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

// A catalogue that may be read now: its contents while its task is idle, else nothing.
template <typename Entry>
std::vector<Entry> Readable(const catalogue::Catalogue<Entry>& source,
                            const catalogue::BackgroundTask& task) {
  if (task.IsBusy()) return {};
  return source.Snapshot();
}

using hostbind::VariantRef;

struct Lists {
  NameEntryList logical;
  NameEntryList modular;
  ResourceEntryList visa;
  bool searching = false;
};

void CollectLogical(Lists* lists, VariantRef attributes) {
  catalogue::FilterNameEntries(catalogue::LogicalNameCatalogue().Snapshot(), &lists->logical,
                               attributes);
}

// Modes 0 and 1: one pause for a running modular-instrument refresh, then its catalogue
// if it has finished, else the searching row.
void CollectModularWhileRefreshing(Lists* lists, VariantRef attributes) {
  auto& task = catalogue::ModularInstrumentTask();
  if (task.IsBusy()) platform::SleepMilliseconds(kModularWaitMilliseconds);
  lists->searching = task.IsBusy();
  catalogue::FilterNameEntries(
      lists->searching ? NameEntryList{} : catalogue::ModularInstrumentCatalogue().Snapshot(),
      &lists->modular, attributes);
}

// Modes 0 and 1: the VISA names only when no refresh at all is still running.
void CollectVisaWhileRefreshing(Lists* lists, VariantRef attributes) {
  if (catalogue::VisaTask().IsBusy()) lists->searching = true;
  catalogue::FilterResourceEntries(
      lists->searching ? ResourceEntryList{} : catalogue::VisaResourceCatalogue().Snapshot(),
      &lists->visa, attributes);
}

void RunFullRefresh(Lists* lists, VariantRef attributes) {
  ReloadConfiguration();
  catalogue::RefreshLogicalNames();
  CollectLogical(lists, attributes);
  auto& modular = catalogue::ModularInstrumentTask();
  if (SessionIsOpen() && !modular.IsBusy()) catalogue::StartTask(modular);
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

  auto& visa = catalogue::VisaTask();
  uint16_t needed = 0;
  auto refreshNeeded = State().visa.IviIni_GetVisaRefreshNeeded.load(std::memory_order_acquire);
  if (refreshNeeded != nullptr && !visa.IsBusy()) refreshNeeded(&needed);
  if (needed != 0 && VisaLibraryBound() && !visa.IsBusy()) catalogue::StartTask(visa);
  CollectVisaWhileRefreshing(lists, attributes);
}

void UseCataloguesAsTheyStand(Lists* lists, VariantRef attributes) {
  CollectLogical(lists, attributes);
  catalogue::FilterNameEntries(
      Readable(catalogue::ModularInstrumentCatalogue(), catalogue::ModularInstrumentTask()),
      &lists->modular, attributes);
  catalogue::FilterResourceEntries(
      Readable(catalogue::VisaResourceCatalogue(), catalogue::VisaTask()), &lists->visa,
      attributes);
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
    if (!warmUp.IsBusy()) catalogue::StartTask(warmUp);
    return kAnswerWarmingUp;
  }
  if (gFirstRequestDone.exchange(1, std::memory_order_acq_rel) == 0) mode = 1;
  trace.Run(mode);

  Lists lists;
  switch (mode) {
    case 0: RunChangedRefresh(&lists, attributes); break;
    case 1: RunFullRefresh(&lists, attributes); break;
    case 2: UseCataloguesAsTheyStand(&lists, attributes); break;
    default: return kAnswerWrongTypeOrMode;
  }
  trace.Refreshed({lists.logical.size(), lists.modular.size(), lists.visa.size(), lists.searching});

  NameEntryList classedSessions;
  ResourceEntryList resourceSessions;
  const int32_t merged = catalogue::MergeOpenSessions(
      applicationReference,
      Readable(catalogue::ModularInstrumentCatalogue(), catalogue::ModularInstrumentTask()),
      Readable(catalogue::VisaResourceCatalogue(), catalogue::VisaTask()), &classedSessions,
      &resourceSessions, attributes);
  if (merged != 0 && merged != 1) return static_cast<uint32_t>(merged);

  NameEntryList names = std::move(lists.logical);
  names.insert(names.end(), std::make_move_iterator(lists.modular.begin()),
               std::make_move_iterator(lists.modular.end()));
  plugin::CombineSessions(&names, classedSessions);
  plugin::CombineSessions(&lists.visa, resourceSessions);
  trace.Merged({classedSessions.size() + resourceSessions.size(), names.size(), lists.visa.size()});

  auto less = [](const auto& left, const auto& right) {
    return catalogue::NaturalNameLess(left, right);
  };
  std::sort(names.begin(), names.end(), less);
  std::sort(lists.visa.begin(), lists.visa.end(), less);
  trace.Ordered();

  hostbind::HostHandle array;
  const int32_t built = catalogue::BuildNameArray(&array, names, lists.visa, lists.searching);
  trace.Assembled();
  *result = array.raw;
  return static_cast<uint32_t>(built);
}

}  // namespace

extern "C" uint32_t GetIOControlNames(uint32_t applicationReference,
                                      const unsigned char* controlType, void* /*unused*/,
                                      KdRawHandle* result, void* attributes, int32_t mode) {
  diagnostics::RequestTrace trace(mode);
  try {
    return trace.Answer(
        ServeNames(applicationReference, controlType, result, VariantRef{attributes}, mode, trace));
  } catch (const std::bad_alloc&) {
    return trace.Answer(kAnswerOutOfMemory);
  }
}
