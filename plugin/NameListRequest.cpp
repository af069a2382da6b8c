// GetIOControlNames: the list that the host's instrument-name control offers.
//
// A request never waits for a slow source: the modular-instrument and VISA catalogues
// are refreshed on worker threads and count as empty while their tasks are busy; the
// only wait is one pause of at most 100 ms for a running modular-instrument refresh,
// which ends as soon as that refresh does.
//
// Shared value: the first-request state
//   Read by: every request past the warm-up
//   Changed by: the first request past the warm-up: claimed (0 to 1) by
//     compare-and-exchange, done (2) once its full refresh has rebuilt the logical names
//     and started both refreshes
//   Safe because: of two first requests exactly one claims it; while it is claimed,
//     every other request answers 2 as during the warm-up instead of answering from
//     catalogues nobody has filled yet; a claim whose request fails before it is done
//     is given back (0), so the next request runs as the first
//
// One request answers from one state: it takes each catalogue and its task's busy state
// once, as its snapshot (catalogue/Snapshot.h), and reads the control's filters once;
// its rows, its merge and its searching row all come from those.
#include "backend/BackendState.h"
#include "backend/ExportBoundary.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CombineSessions.h"
#include "catalogue/CombinedRows.h"
#include "catalogue/ControlFilter.h"
#include "catalogue/Filters.h"
#include "catalogue/NameArrayBuilder.h"
#include "catalogue/OpenSessionMerge.h"
#include "catalogue/ReusePool.h"
#include "catalogue/Snapshot.h"
#include "diagnostics/RequestTrace.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <vector>

using catalogue::NameRows;

namespace {

using hostbind::Answer;
using hostbind::kAnswerNoResultPointer;
using hostbind::kAnswerOutOfMemory;
using hostbind::kAnswerWarmingUp;
using hostbind::kAnswerWrongTypeOrMode;
using hostbind::VariantRef;

enum : uint8_t { kFirstNotYet = 0, kFirstRunning = 1, kFirstDone = 2 };
constinit std::atomic<uint8_t> gFirstRequest{kFirstNotYet};

// The modes the host asks in, by what they refresh before the lists are made.
enum class RequestMode : int32_t {
  kChangedOnly = 0,  // what reports a change
  kFullRefresh = 1,  // everything
  kAsItStands = 2,   // nothing: the catalogues as they stand
};

constexpr int64_t kModularRefreshSeconds = 20;
constexpr uint32_t kModularWaitMilliseconds = 100;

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

// The row lists and the marks are leased from one request to the next: the host asks
// again and again, and a list of that size would otherwise be fresh memory every time.
catalogue::ReusePool<NameRows>& RowPool() {
  static catalogue::ReusePool<NameRows> pool;
  return pool;
}
catalogue::ReusePool<std::vector<uint8_t>>& MarkPool() {
  static catalogue::ReusePool<std::vector<uint8_t>> pool;
  return pool;
}

// The rows one request makes of one list, in leased memory; they point into the list.
// A list whose every entry passes its filters is not copied into rows: the list stands
// for them (SourceRows::allPassed).
template <typename Entry>
struct LeasedRows {
  catalogue::ReusePool<NameRows>::Lease rows{RowPool()};
  catalogue::ReusePool<std::vector<uint8_t>>::Lease marks{MarkPool()};
  catalogue::SourceRows<Entry> source{nullptr, &*rows, &*marks};
};

// What one request makes from its snapshot, one source's rows each.
struct Rows {
  LeasedRows<catalogue::NameEntry> logical;
  LeasedRows<catalogue::NameEntry> modular;
  LeasedRows<catalogue::ResourceEntry> visa;
};

bool ModularRefreshAllowed() { return backend::ModularSessionOpen(); }

// A refresh that stopped because its session or resource manager went away under it
// is started by the next request, whatever its mode's own rules say.
void StartIfWanted(catalogue::BackgroundTask& task, bool allowed) {
  if (task.IsWanted() && allowed) catalogue::StartTask(task);
}
// A wanted device refresh starts with no session open too: its close-and-reopen then
// opens one. It was stopped because its session went away, and nothing else would ever
// read the devices again.
void StartModularIfWanted() { StartIfWanted(catalogue::ModularInstrumentTask(), true); }
void StartVisaIfWanted() {
  StartIfWanted(catalogue::VisaTask(), backend::VisaLibraryBound());
}

// The reload and the rebuild of the logical names, as one round; while another
// request's rebuild is under way, that request runs one more round instead, and this
// one answers from the catalogue as it stands.
void RebuildLogicalNames() {
  backend::RunStoreRebuild([](backend::StoreRebuild& store) {
    store.Reload();
    catalogue::RefreshLogicalNames(store);
  });
}

// Mode 1: everything.
void StartFullNamesAndDevices() {
  RebuildLogicalNames();
  auto& modular = catalogue::ModularInstrumentTask();
  if (ModularRefreshAllowed() && !modular.IsBusy()) catalogue::StartTask(modular);
}
void StartFullVisa() {
  auto& visa = catalogue::VisaTask();
  if (backend::VisaLibraryBound() && !visa.IsBusy()) catalogue::StartTask(visa);
}

// Mode 0: what reports a change.
void StartChangedNamesAndDevices() {
  if (backend::ConfigurationReportsChange()) RebuildLogicalNames();
  auto& modular = catalogue::ModularInstrumentTask();
  // A change that a program's device count took counts like one the library reports.
  const bool current = backend::ModularViewIsCurrent(0) && !backend::DeviceChangeNoted();
  if (!current && ModularRefreshAllowed() && !modular.IsBusy() &&
      platform::CalendarSeconds() - modular.LastRefresh() > kModularRefreshSeconds) {
    catalogue::StartTask(modular);
  }
}
void StartChangedVisa() {
  auto& visa = catalogue::VisaTask();
  // A change that a program's IviIni_ConfigurationChanged took from the library counts
  // like one the library gives now. The library hands a change out once: a run that
  // started just now may have read the names before it, so a busy task runs once more.
  bool needed = backend::TakeNotedVisaChange();
  if (!visa.IsBusy() && backend::VisaRefreshNeeded()) needed = true;
  if (needed && backend::VisaLibraryBound()) catalogue::StartForChange(visa);
}

void Nothing() {}

// What a mode refreshes, in the order of its decisions: the logical names and the
// modular-instrument refresh come before the pause for that refresh, the VISA refresh
// after it.
struct ModeRefresh {
  void (*namesAndDevices)();
  void (*visaNames)();
  bool whileRefreshing;  // the pause, the searching row and wanted refreshes first
};
constexpr ModeRefresh kRefreshChanged{&StartChangedNamesAndDevices, &StartChangedVisa, true};
constexpr ModeRefresh kRefreshAll{&StartFullNamesAndDevices, &StartFullVisa, true};
constexpr ModeRefresh kRefreshNothing{&Nothing, &Nothing, false};

// Refreshes as the mode says and takes the request's snapshot: each catalogue with its
// task's busy state, once. Modes 0 and 1 pause once for a running modular-instrument
// refresh, and while a refresh still runs they carry the searching row; mode 2 shows
// what stands, and starts a wanted refresh only after its snapshot is taken.
catalogue::Snapshot RefreshAndTake(const ModeRefresh& refresh, FirstRequest* first) {
  catalogue::Snapshot snapshot;
  refresh.namesAndDevices();
  if (refresh.whileRefreshing) StartModularIfWanted();
  snapshot.logical = catalogue::LogicalNameCatalogue().Current();
  auto& modular = catalogue::ModularInstrumentTask();
  if (refresh.whileRefreshing && modular.IsBusy()) {
    // Ends with the refresh (a modular refresh often takes well under a millisecond);
    // the 100 ms are its longest.
    catalogue::PauseWhileBusy(modular, kModularWaitMilliseconds);
  }
  const bool modularBusy = modular.IsBusy();
  snapshot.modular = catalogue::ModularInstrumentCatalogue().CurrentUnless(modularBusy);

  refresh.visaNames();
  if (refresh.whileRefreshing) StartVisaIfWanted();
  // The logical names are rebuilt and both refreshes started: from here on other
  // requests answer from the catalogues.
  first->Done();
  const bool visaBusy = catalogue::VisaTask().IsBusy();
  snapshot.visa = catalogue::VisaResourceCatalogue().CurrentUnless(visaBusy);
  snapshot.searching = refresh.whileRefreshing && (modularBusy || visaBusy);
  if (!refresh.whileRefreshing) {
    StartModularIfWanted();
    StartVisaIfWanted();
  }
  return snapshot;
}

// The VISA rows only when no refresh at all is still running; the merge still finds
// sessions on VISA names through the VISA list while only the modular refresh runs.
const catalogue::PublishedList<catalogue::ResourceEntry>& VisaRowSource(
    const catalogue::Snapshot& snapshot) {
  return snapshot.searching ? catalogue::EmptyResourceEntries() : *snapshot.visa;
}

// A walk that cannot have its memory shows none of its rows; the request goes on.
void FilterRows(const catalogue::Snapshot& snapshot, const catalogue::ControlFilter& filter,
                Rows* rows) {
  catalogue::FilterNameEntries(*snapshot.logical, filter, &rows->logical.source);
  catalogue::FilterNameEntries(*snapshot.modular, filter, &rows->modular.source);
  catalogue::FilterResourceEntries(VisaRowSource(snapshot), filter, &rows->visa.source);
}

// The refresh of a mode the host may ask for; null for any other.
const ModeRefresh* RefreshFor(RequestMode mode) {
  switch (mode) {
    case RequestMode::kChangedOnly:
      return &kRefreshChanged;
    case RequestMode::kFullRefresh:
      return &kRefreshAll;
    case RequestMode::kAsItStands:
      return &kRefreshNothing;
  }
  return nullptr;
}

Answer ServeNames(uint32_t applicationReference, const unsigned char* controlType,
                  KdRawHandle* result, VariantRef attributes, RequestMode mode,
                  diagnostics::RequestTrace& trace) {
  if (result == nullptr) return kAnswerNoResultPointer;
  if (controlType == nullptr) return kAnswerWrongTypeOrMode;
  if (hostbind::PStrCmp(hostbind::kControlType, hostbind::PStr{controlType}) != 0) {
    return kAnswerWrongTypeOrMode;
  }
  backend::KeepResourceManagerInitialised();

  auto& warmUp = catalogue::WarmUpTask();
  if (!warmUp.IsDone()) {
    if (!warmUp.IsBusy()) catalogue::StartWarmUp();
    return kAnswerWarmingUp;
  }
  FirstRequest first;
  if (first.role() == FirstRequest::Role::Wait) return kAnswerWarmingUp;
  if (first.role() == FirstRequest::Role::First) mode = RequestMode::kFullRefresh;
  trace.Run(static_cast<int32_t>(mode));

  const ModeRefresh* refresh = RefreshFor(mode);
  if (refresh == nullptr) return kAnswerWrongTypeOrMode;
  const catalogue::Snapshot snapshot = RefreshAndTake(*refresh, &first);

  // Read once: the rows of every source and the sessions are filtered by this one read.
  // A failed read is no error of the request: it shows what the read gave (ControlFilter.h).
  catalogue::ControlFilter filter;
  catalogue::ReadControlFilter(attributes, &filter);
  Rows rows;
  FilterRows(snapshot, filter, &rows);
  trace.Refreshed({rows.logical.source.size(), rows.modular.source.size(),
                   rows.visa.source.size(), snapshot.searching});

  catalogue::ShownSessions sessions;
  const Answer merged = catalogue::MergeOpenSessions(applicationReference, snapshot, filter,
                                                     &sessions, attributes);
  if (merged != hostbind::kAnswerDone) return merged;
  trace.Merged(sessions.classed.size() + sessions.resource.size());

  const auto names =
      catalogue::CombineSessions(rows.logical.source, rows.modular.source, sessions);
  const auto visaNames = catalogue::CombineSessions(rows.visa.source, sessions);
  trace.Ordered({names.size(), visaNames.size()});

  // The array is the host's once it is stored through `result`.
  hostbind::HostHandle array;
  const Answer built = catalogue::BuildNameArray(&array, names, visaNames, snapshot.searching);
  *result = array.raw;
  trace.Assembled();
  return built;
}

}  // namespace

extern "C" uint32_t GetIOControlNames(uint32_t applicationReference,
                                      const unsigned char* controlType, void* /*unused*/,
                                      KdRawHandle* result, void* attributes, int32_t mode) {
  diagnostics::RequestTrace trace(mode);
  // Whatever goes wrong inside (memory, a lock that cannot be taken) is answered as the
  // out-of-memory status; nothing unwinds into the host.
  const Answer answer = backend::ExportBoundary(kAnswerOutOfMemory, [&] {
    return ServeNames(applicationReference, controlType, result, VariantRef{attributes},
                      static_cast<RequestMode>(mode), trace);
  });
  return trace.Answer(static_cast<uint32_t>(answer));
}
