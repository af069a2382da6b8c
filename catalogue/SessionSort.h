// The merge's second step: a read answer sorted by source. Each session goes to the
// first list of the snapshot that knows its base name (the logical names, then the
// modular instruments: a classed session; the VISA names: a resource session), or else
// among the others. Base names are looked up many at a time, so that the look-ups
// overlap.
#pragma once

#include "catalogue/SessionAnswer.h"
#include "catalogue/Snapshot.h"
#include "catalogue/SortedSessions.h"
#include "hostbind/HostStatus.h"

#include <memory>

namespace catalogue {

// The sessions of `answer` sorted on `snapshot`; only the last element's status decides,
// and is returned (0 when it was read well). The sorted sessions remember the lists they
// were sorted on, with each session's groups in them, so that an answer read in full
// can be recognised again (RememberedSessions.h) and the rows it marks found with no
// look-up (CombineSessions.h).
// `earlier` (may be null) are the sessions of an earlier answer: when they were sorted on
// the same lists, a session named like its base name takes what an earlier session on
// that base name found, with no look-up.
hostbind::HostStatus SortBySource(const AnswerRead& answer, const Snapshot& snapshot,
                                  const SortedSessions* earlier,
                                  std::shared_ptr<const SortedSessions>* sorted);

}  // namespace catalogue
