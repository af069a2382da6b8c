// The remembered sessions: the sorted sessions of the last answer read well, kept for
// the requests after it (the merge's third step, OpenSessionMerge.h). An answer that
// brings the same sessions while the same snapshot lists stand is served by these
// sessions again, and a host that says its sessions are unchanged gets them too.
//
// Shared value: the remembered sessions (classed, resource, other: one set)
//   Read by: a merge whose host answer keeps them (1)
//   Changed by: a merge whose host answer (0) was walked well, unless the answer to a
//     query that began later is remembered already
//   Safe because: the three lists are one immutable set behind a shared pointer,
//     swapped under a lock that no host call is made under, with the number of the
//     query they answer (taken under that lock as the query begins), so an older answer
//     never replaces a newer one; a merge shows the set it made itself, or the set it
//     took from the lock, never another request's in between
#pragma once

#include "catalogue/SessionAnswer.h"
#include "catalogue/Snapshot.h"
#include "catalogue/SortedSessions.h"

#include <cstdint>
#include <memory>

namespace catalogue {

// The remembered sessions, or null before the first answer read well.
std::shared_ptr<const SortedSessions> Remembered();
// Numbers a host query as it begins (in the order they begin), for Remember.
uint64_t BeginQuery();
// Remembers the sessions of the answer to query `asked`, unless an answer to a query
// that began later is remembered already: the host's newest answer is what a later
// "nothing changed" refers to, and an older one that comes back last serves only its
// own request.
void Remember(std::shared_ptr<const SortedSessions> sessions, uint64_t asked);

// Whether `sessions` were made from this very answer on these very lists: then they are
// what sorting the answer again would make (ListIdentity says when a list counts as the
// same).
bool MadeFrom(const SortedSessions& sessions, const AnswerRead& answer,
              const Snapshot& snapshot);

}  // namespace catalogue
