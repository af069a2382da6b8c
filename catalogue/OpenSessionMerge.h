// The host's open sessions, sorted into the sources their base names belong to,
// remembered for later requests, and handed back filtered.
#pragma once

#include "catalogue/NameEntry.h"
#include "hostbind/HostData.h"

#include <cstdint>

namespace catalogue {

// Returns 0; 6 or 7 when reading the last session of the host's answer failed (status 2
// or another); or the host's own status of the query when it is neither 0 nor 1.
// `classedOut` and `resourceOut` are empty on entry.
int32_t MergeOpenSessions(uint32_t applicationReference, const NameEntryList& modularSource,
                          const ResourceEntryList& visaSource, NameEntryList* classedOut,
                          ResourceEntryList* resourceOut, hostbind::VariantRef attributes);

}  // namespace catalogue
