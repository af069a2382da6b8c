// The control's filters (ControlFilter.h, read once per request) applied to a published
// list's entries and to the merge's sessions. The display filter's names bit selects
// the NameEntry lists and the classed sessions, its VISA bit the ResourceEntry lists and
// the resource sessions; the type class (TypeClass.h) narrows the former only. Each
// result is filled anew; only a failed allocation fails a walk (status 2), which then
// hands back nothing.
#pragma once

#include "catalogue/CombinedRows.h"
#include "catalogue/ControlFilter.h"
#include "catalogue/NameEntry.h"
#include "catalogue/OpenSession.h"
#include "catalogue/PublishedList.h"
#include "hostbind/HostStatus.h"

#include <vector>

namespace catalogue {

// The entries of a published list that pass, in its natural order, as `rows` of that
// list: a list whose every entry passes is not copied (rows->allPassed); otherwise the
// rows that passed, the mark of each of their positions kPassed. `rows` brings its row
// list and its marks.
hostbind::HostStatus FilterNameEntries(const PublishedList<NameEntry>& source,
                                       const ControlFilter& filter, SourceRows<NameEntry>* rows);
hostbind::HostStatus FilterResourceEntries(const PublishedList<ResourceEntry>& source,
                                           const ControlFilter& filter,
                                           SourceRows<ResourceEntry>* rows);

// The classed sessions (as NameEntry lists are filtered) and the resource sessions (as
// ResourceEntry lists), in their order.
hostbind::HostStatus FilterSessions(const std::vector<OpenSession>& source,
                                    const ControlFilter& filter,
                                    std::vector<const OpenSession*>* result);
hostbind::HostStatus FilterResourceSessions(const std::vector<OpenSession>& source,
                                            const ControlFilter& filter,
                                            std::vector<const OpenSession*>* result);

}  // namespace catalogue
