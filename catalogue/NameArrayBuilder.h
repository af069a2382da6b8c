// Assembly of the name list that the host's control shows: the names, a separator, the
// VISA names, a separator, the searching row and its separator when a refresh is still
// running, and the two closing rows, each a variant in a new NameArray.
#pragma once

#include "catalogue/CombinedRows.h"
#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>

namespace catalogue {

// Stores the new array through `result` as soon as it is made (null included); returns
// 0, 6 (memory) or 7 (a host attribute call failed). The rows are written in natural
// order straight from their sources, whose names stay where they are.
hostbind::Answer BuildNameArray(hostbind::HostHandle* result,
                                const CombinedRows<NameEntry>& nameList,
                                const CombinedRows<ResourceEntry>& visaList, bool searching);

}  // namespace catalogue
