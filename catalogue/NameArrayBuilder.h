// Assembly of the name list that the host's control shows: the names, a separator, the
// VISA names, a separator, the searching row and its separator when a refresh is still
// running, and the two closing rows, each a variant in a new NameArray.
#pragma once

#include "catalogue/NameEntry.h"
#include "hostbind/HostData.h"

#include <cstdint>

namespace catalogue {

// Stores the new array through `result` as soon as it is made (null included); returns
// 0, 6 (memory) or 7 (a host attribute call failed).
int32_t BuildNameArray(hostbind::HostHandle* result, const NameEntryList& nameList,
                       const ResourceEntryList& visaList, bool searching);

// Fill consecutive rows from `firstRow` with the entries' names (and the open-session
// glyph); 0, 2 when the scratch block cannot be had, or the failing host status.
int32_t WriteNameEntryRows(const NameEntryList& entries, hostbind::HostHandle result);
int32_t WriteResourceEntryRows(const ResourceEntryList& entries, hostbind::HostHandle result,
                               size_t firstRow);

}  // namespace catalogue
