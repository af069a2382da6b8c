// Folds the open sessions that the merge handed back into a request's lists: every entry
// named like a session (ignoring case) is marked open and the session adds no row; a
// session that matches no entry, nor a session appended before it, is appended as it is.
//
// The result is what a search from each session through the growing list, in list
// order, gives; the matches are found through an index instead, so that a request grows
// as n log n, not as sessions times entries.
#pragma once

#include "catalogue/NameEntry.h"

namespace plugin {

void CombineSessions(catalogue::NameEntryList* list, const catalogue::NameEntryList& sessions);
void CombineSessions(catalogue::ResourceEntryList* list,
                     const catalogue::ResourceEntryList& sessions);

}  // namespace plugin
