// The merge: the host's open sessions read (SessionAnswer.h), sorted by the source of
// their base names in the request's snapshot (SessionSort.h), remembered for later
// requests (RememberedSessions.h), and handed back filtered; combining them with the
// request's rows is the last step (CombineSessions.h). The request's policy (when to
// merge, which snapshot) stays in the plug-in's request.
#pragma once

#include "catalogue/ControlFilter.h"
#include "catalogue/OpenSession.h"
#include "catalogue/Snapshot.h"
#include "catalogue/SortedSessions.h"
#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace catalogue {

// The sessions one merge shows: the filtered classed sessions followed by the others,
// and the filtered resource sessions, pointing into `sorted`, which they keep alive.
struct ShownSessions {
  std::shared_ptr<const SortedSessions> sorted;
  std::vector<const OpenSession*> classed;
  std::vector<const OpenSession*> resource;
};

// Returns 0; 6 or 7 when reading the last session of the host's answer failed (status 2
// or another); or the host's own status of the query when it is neither 0 nor 1. Base
// names are looked up in the snapshot's logical list, then its modular list, then its
// VISA list. `attributes` go to the host's query; the sessions are shown as `filter`
// says.
hostbind::Answer MergeOpenSessions(uint32_t applicationReference, const Snapshot& snapshot,
                                   const ControlFilter& filter, ShownSessions* shown,
                                   hostbind::VariantRef attributes);

}  // namespace catalogue
