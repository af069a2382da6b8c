// The merge itself: the host's query, then each step in its own file (the answer read,
// SessionAnswer; sorted by source, SessionSort; remembered, RememberedSessions), and the
// sessions handed back filtered.
#include "catalogue/OpenSessionMerge.h"

#include "catalogue/Filters.h"
#include "catalogue/RememberedSessions.h"
#include "catalogue/ReusePool.h"
#include "catalogue/SessionAnswer.h"
#include "catalogue/SessionSort.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::HostStatus;
using hostbind::VariantRef;

constexpr uint32_t kOpenSessionQuery = 1;

// The host's answer sorted by source; only the last element's status decides. The
// host is asked for every session first, in order, and the base names are looked up
// afterwards, many at a time. An answer that the remembered sessions were sorted from,
// on the same snapshot lists, is served by them again.
HostStatus SortSessions(HostHandle sessions, const Snapshot& snapshot,
                        std::shared_ptr<const SortedSessions>* sorted) {
  // Leased from one answer to the next, so that reading an answer of the same size again
  // takes no new memory.
  static ReusePool<AnswerRead> pool;
  ReusePool<AnswerRead>::Lease lease(pool);
  AnswerRead& answer = *lease;
  ReadAnswer(sessions, &answer);
  const auto remembered = Remembered();
  if (remembered && MadeFrom(*remembered, answer, snapshot)) {
    *sorted = remembered;
    return hostbind::kHostDone;
  }
  return SortBySource(answer, snapshot, remembered.get(), sorted);
}

// The sessions as the control's filters let them through; sessions on names in no
// source are shown whatever the filters say.
void Show(std::shared_ptr<const SortedSessions> sorted, const ControlFilter& filter,
          ShownSessions* shown) {
  FilterSessions(sorted->classed, filter, &shown->classed);
  FilterResourceSessions(sorted->resource, filter, &shown->resource);
  shown->classed.reserve(shown->classed.size() + sorted->other.size());
  for (const OpenSession& session : sorted->other) shown->classed.push_back(&session);
  shown->sorted = std::move(sorted);
}

}  // namespace

hostbind::Answer MergeOpenSessions(uint32_t applicationReference, const Snapshot& snapshot,
                                   const ControlFilter& filter, ShownSessions* shown,
                                   VariantRef attributes) {
  // The session array stays the host's: the merge only reads it.
  HostHandle sessions{};
  const uint64_t asked = BeginQuery();
  const HostStatus query = hostbind::GetIOControlOpenSessionsEx(
      applicationReference, hostbind::kControlType, attributes, kOpenSessionQuery, &sessions);
  if (query != hostbind::kHostDone && query != hostbind::kHostKeepRemembered) {
    return hostbind::PassedOn(query);
  }
  try {
    std::shared_ptr<const SortedSessions> sorted;
    if (query == hostbind::kHostDone) {
      const HostStatus status = SortSessions(sessions, snapshot, &sorted);
      if (status != hostbind::kHostDone) return hostbind::AnswerForHostFailure(status);
      // This merge shows what it made itself, whatever another request remembers next.
      Remember(sorted, asked);
    } else {
      sorted = Remembered();
    }
    if (sorted) Show(std::move(sorted), filter, shown);
  } catch (const std::bad_alloc&) {
    // What was remembered stays as it was; half-filled outputs would mislead.
    *shown = ShownSessions{};
    return hostbind::kAnswerOutOfMemory;
  }
  return hostbind::kAnswerDone;
}

}  // namespace catalogue
