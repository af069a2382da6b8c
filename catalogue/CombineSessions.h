// The merge's last step: folds the sessions that the merge handed back into a request's
// rows. This is the one place that makes a row open: every row named like a session
// (ignoring case) is marked open and the session adds no row; a session that matches no
// row, nor a session kept before it, is kept as a row of its own, open. The result is
// one list in natural order.
//
// The rows of each source are already in that source's natural order (filtering keeps
// order), so a session's rows are found through its name's group in the published list:
// the group that sorting found in that very list (OpenSession::groups), or else the
// list's group looked up by name. Only the kept sessions are sorted, and the rest is
// spliced, not copied (CombinedRows.h): the work is linear in the sessions and the
// smaller sources, plus s log s for the kept sessions and log n for each.
#pragma once

#include "catalogue/CombinedRows.h"
#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "catalogue/OpenSessionMerge.h"
#include "catalogue/PublishedList.h"

namespace catalogue {

// The classed and other sessions into the logical and modular rows; the resource
// sessions into the VISA rows. The sources' marks are set in place. The result's
// large source is the largest of them, which must outlive it.
CombinedRows<NameEntry> CombineSessions(SourceRows<NameEntry> logical,
                                        SourceRows<NameEntry> modular,
                                        const ShownSessions& sessions);
CombinedRows<ResourceEntry> CombineSessions(SourceRows<ResourceEntry> visa,
                                            const ShownSessions& sessions);

}  // namespace catalogue
