// The open-sessions room's door: the host's query, then each job in its own file (the
// answer read, SessionAnswer; sorted by source, SessionSort; remembered,
// RememberedSessions), and the sessions handed back filtered. The combining with a
// request's rows is the room's last job (CombineSessions.h).
#include "catalogue/OpenSessionMerge.h"

#include "catalogue/Catalogue.h"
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
using hostbind::VariantRef;

constexpr uint32_t kOpenSessionQuery = 1;

// The host's answer sorted into lists; only the last element's status decides. The
// host is asked for every session first, in order, and the base names are looked up
// afterwards, many at a time. An answer that the remembered lists were made from, on
// the same catalogue lists, is served by them again.
int32_t SortSessions(HostHandle sessions, const SourceLists& sources,
                     std::shared_ptr<const SessionLists>* sorted) {
  // Leased from one answer to the next, so that reading an answer of the same size again
  // takes no new memory.
  static ReusePool<AnswerRead> pool;
  ReusePool<AnswerRead>::Lease lease(pool);
  AnswerRead& answer = *lease;
  ReadAnswer(sessions, &answer);
  const auto remembered = Remembered();
  if (remembered && MadeFrom(*remembered, answer, sources)) {
    *sorted = remembered;
    return 0;
  }
  return SortBySource(answer, sources, remembered.get(), sorted);
}

// The sessions as the control's attributes let them through; sessions on names in no
// source are shown whatever the filters say.
void Show(std::shared_ptr<const SessionLists> lists, ShownSessions* shown,
          VariantRef attributes) {
  FilterSessions(lists->classed, &shown->classed, attributes);
  FilterResourceSessions(lists->resource, &shown->resource, attributes);
  shown->classed.reserve(shown->classed.size() + lists->other.size());
  for (const OpenSession& session : lists->other) shown->classed.push_back(&session);
  shown->lists = std::move(lists);
}

// A session as an entry of its own, for callers that keep the merge's result.
NameEntry EntryOf(const OpenSession& session) {
  return NameEntry(std::string(session.name), session.open, std::string(session.driverClass),
                   std::string(session.driverPrefix));
}

}  // namespace

bool SessionLists::SortedOn(int k, const void* list) const {
  if (sources[k] != list) return false;
  const bool empty = list == &EmptyNameEntries() || list == &EmptyResourceEntries();
  return empty || !sourcesAlive[k].expired();
}

int32_t MergeOpenSessions(uint32_t applicationReference, const MergeSources& merged,
                          ShownSessions* shown, VariantRef attributes) {
  HostHandle sessions{};
  const int32_t query = hostbind::GetIOControlOpenSessionsEx(
      applicationReference, hostbind::kControlType, attributes, kOpenSessionQuery, &sessions);
  if (query != 0 && query != hostbind::kHostKeepRemembered) return query;
  try {
    std::shared_ptr<const SessionLists> lists;
    if (query == 0) {
      // The session array stays the host's: the merge only reads it.
      const SourceLists sources{merged};
      const int32_t status = SortSessions(sessions, sources, &lists);
      if (status != 0) return hostbind::AnswerForHostFailure(status);
      // This merge shows what it made itself, whatever another request remembers next.
      Remember(lists);
    } else {
      lists = Remembered();
    }
    if (lists) Show(std::move(lists), shown, attributes);
  } catch (const std::bad_alloc&) {
    // What was remembered stays as it was; half-filled outputs would mislead.
    *shown = ShownSessions{};
    return hostbind::kAnswerOutOfMemory;
  }
  return 0;
}

int32_t MergeOpenSessions(uint32_t applicationReference, const NameEntryList& modularSource,
                          const ResourceEntryList& visaSource, NameEntryList* classedOut,
                          ResourceEntryList* resourceOut, VariantRef attributes) {
  ShownSessions shown;
  int32_t status = 0;
  try {
    const auto modular = std::make_shared<const PublishedList<NameEntry>>(modularSource);
    const auto visa = std::make_shared<const PublishedList<ResourceEntry>>(visaSource);
    status = MergeOpenSessions(applicationReference,
                               {LogicalNameCatalogue().Current(), modular, visa}, &shown,
                               attributes);
    for (const OpenSession* session : shown.classed) classedOut->push_back(EntryOf(*session));
    for (const OpenSession* session : shown.resource) {
      resourceOut->emplace_back(std::string(session->name), session->open);
    }
  } catch (const std::bad_alloc&) {
    classedOut->clear();
    resourceOut->clear();
    return hostbind::kAnswerOutOfMemory;
  }
  return status;
}

}  // namespace catalogue
