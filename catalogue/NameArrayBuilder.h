// Assembly of the name list that the host's control shows: the names, a separator, the
// VISA names, a separator, the searching row and its separator when a refresh is still
// running, and the two closing rows, each a variant in a new NameArray.
#pragma once

#include "catalogue/CombinedRows.h"
#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "hostbind/HostData.h"

#include <cstdint>

namespace catalogue {

// Stores the new array through `result` as soon as it is made (null included); returns
// 0, 6 (memory) or 7 (a host attribute call failed).
int32_t BuildNameArray(hostbind::HostHandle* result, const NameEntryList& nameList,
                       const ResourceEntryList& visaList, bool searching);
// The same from combined rows, whose names stay where they are: what a request hands
// over. The rows are written in natural order straight from their sources.
int32_t BuildNameArray(hostbind::HostHandle* result, const CombinedRows<NameEntry>& nameList,
                       const CombinedRows<ResourceEntry>& visaList, bool searching);

// Fill consecutive rows (from row 0, or from `firstRow`) with the entries' names and,
// on open entries, the open-session glyph. One scratch block per call, at least 260
// bytes and large enough for the longest name, so that no name is cut. 0, 2 when the
// scratch block cannot be had, or the failing host status.
int32_t WriteNameEntryRows(const NameEntryList& entries, hostbind::HostHandle result);
int32_t WriteResourceEntryRows(const ResourceEntryList& entries, hostbind::HostHandle result,
                               size_t firstRow);

}  // namespace catalogue
