// The open-sessions room, third job: the sorted sessions of the last answer that was read
// well, remembered for the requests after it. An answer that brings the same sessions
// while the same catalogue lists stand is served by these sessions again, and a host that
// says its sessions are unchanged gets them too. The shared value and its rules: beside
// the remembered sessions in OpenSessionMerge.h.
#pragma once

#include "catalogue/OpenSessionMerge.h"
#include "catalogue/SessionAnswer.h"
#include "catalogue/SessionSort.h"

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
// what sorting the answer again would make (SortedSessions::SortedOn says when a list
// counts as the same).
bool MadeFrom(const SortedSessions& sessions, const AnswerRead& answer,
              const MergeSources& sources);

}  // namespace catalogue
