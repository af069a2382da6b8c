// The open-sessions room, second job: a read answer sorted by source. Each session goes
// to the first list that knows its base name (the logical names, then the modular
// instruments: a classed session; the VISA names: a resource session), or else among
// the others. Base names are looked up many at a time, so that the look-ups overlap.
#pragma once

#include "catalogue/OpenSessionMerge.h"
#include "catalogue/SessionAnswer.h"

#include <cstdint>
#include <memory>

namespace catalogue {

// The lists a base name is looked up in, in the order in which they are asked (each
// finds the first entry of that name in its source order), held for the answer.
struct SourceLists : MergeSources {
  // Each list as an identity, and as a pointer that tells whether it still lives.
  const void* At(int k) const;
  std::weak_ptr<const void> AliveAt(int k) const;
  // Whether `lists` were sorted on these very lists, all three (SessionLists::SortedOn).
  bool Sorted(const SessionLists& lists) const;
};

// The new lists of `answer` on `sources`; only the last element's status decides, and
// is returned (0 when it was read well). The lists record the sources they were sorted
// on, with each session's places in them, so that a whole answer can be recognised
// again (RememberedSessions.h) and the rows it marks found with no look-up
// (CombineSessions.h).
// `earlier` (may be null) are the lists of an earlier answer: when they were sorted on
// the same lists, a session named like its base name takes what an earlier session on
// that base name found, with no look-up.
int32_t SortBySource(const AnswerRead& answer, const SourceLists& sources,
                     const SessionLists* earlier, std::shared_ptr<const SessionLists>* sorted);

}  // namespace catalogue
