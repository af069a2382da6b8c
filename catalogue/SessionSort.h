// The open-sessions room, second job: a read answer sorted by source. Each session goes
// to the first list that knows its base name (the logical names, then the modular
// instruments: a classed session; the VISA names: a resource session), or else among
// the others. Base names are looked up many at a time, so that the look-ups overlap.
#pragma once

#include "catalogue/OpenSessionMerge.h"
#include "catalogue/SessionAnswer.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <memory>

namespace catalogue {

// The sessions of `answer` sorted on `sources`; only the last element's status decides,
// and is returned (0 when it was read well). The sorted sessions record the sources they
// were sorted on, with each session's places in them, so that a whole answer can be recognised
// again (RememberedSessions.h) and the rows it marks found with no look-up
// (CombineSessions.h).
// `earlier` (may be null) are the sessions of an earlier answer: when they were sorted on
// the same lists, a session named like its base name takes what an earlier session on
// that base name found, with no look-up.
hostbind::HostStatus SortBySource(const AnswerRead& answer, const MergeSources& sources,
                                  const SortedSessions* earlier,
                                  std::shared_ptr<const SortedSessions>* sorted);

}  // namespace catalogue
