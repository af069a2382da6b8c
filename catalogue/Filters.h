// The control's display filter and type class applied to entry lists.
//
// Both filters read "displayFilter" from the control's attribute variant (absent counts
// as 0); bit 0x1000 selects NameEntry lists, bit 0x2000 ResourceEntry lists. The type
// class narrows NameEntry lists only; a type class equal to "Ivi" ignoring case narrows
// nothing. Past the display-filter read, `result` is replaced whole. Every form makes
// the same host calls in the same order; they differ only in what they hand back:
// copies, pointers into the source, or rows of a published list in natural order.
#pragma once

#include "catalogue/CombinedRows.h"
#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "catalogue/OpenSession.h"
#include "catalogue/PublishedList.h"
#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <vector>

namespace catalogue {

hostbind::HostStatus FilterNameEntries(const NameEntryList& source, NameEntryList* result,
                                       hostbind::VariantRef attributes);
hostbind::HostStatus FilterResourceEntries(const ResourceEntryList& source,
                                           ResourceEntryList* result,
                                           hostbind::VariantRef attributes);

// Open sessions: classed ones as NameEntry lists, resource ones as ResourceEntry lists.
hostbind::HostStatus FilterSessions(const std::vector<OpenSession>& source,
                                    std::vector<const OpenSession*>* result,
                                    hostbind::VariantRef attributes);
hostbind::HostStatus FilterResourceSessions(const std::vector<OpenSession>& source,
                                            std::vector<const OpenSession*>* result,
                                            hostbind::VariantRef attributes);

// The entries of a published list that pass, in its natural order, as `rows` of that
// list: a list whose every entry passes is not copied (rows->whole); otherwise the rows
// that passed, each place of theirs flagged kPassed. `rows` brings its row list and its
// flags, which are filled anew.
hostbind::HostStatus FilterNameEntries(const PublishedList<NameEntry>& source,
                                       SourceRows<NameEntry>* rows,
                                       hostbind::VariantRef attributes);
hostbind::HostStatus FilterResourceEntries(const PublishedList<ResourceEntry>& source,
                                           SourceRows<ResourceEntry>* rows,
                                           hostbind::VariantRef attributes);

}  // namespace catalogue
