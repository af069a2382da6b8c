// The control's display filter and type class applied to entry lists.
//
// Both filters read "displayFilter" from the control's attribute variant (absent counts
// as 0); bit 0x1000 selects NameEntry lists, bit 0x2000 ResourceEntry lists. The type
// class narrows NameEntry lists only; a type class equal to "Ivi" ignoring case narrows
// nothing. Past the display-filter read, `result` is replaced whole. Every form makes
// the same host calls in the same order; they differ only in what they hand back:
// copies, pointers into the source, or rows of a published list in natural order.
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "catalogue/OpenSession.h"
#include "catalogue/PublishedList.h"
#include "hostbind/HostData.h"

#include <cstdint>
#include <vector>

namespace catalogue {

int32_t FilterNameEntries(const NameEntryList& source, NameEntryList* result,
                          hostbind::VariantRef attributes);
int32_t FilterResourceEntries(const ResourceEntryList& source, ResourceEntryList* result,
                              hostbind::VariantRef attributes);

int32_t FilterNameEntries(const NameEntryList& source, std::vector<const NameEntry*>* result,
                          hostbind::VariantRef attributes);
int32_t FilterResourceEntries(const ResourceEntryList& source,
                              std::vector<const ResourceEntry*>* result,
                              hostbind::VariantRef attributes);

// Open sessions: classed ones as NameEntry lists, resource ones as ResourceEntry lists.
int32_t FilterSessions(const std::vector<OpenSession>& source,
                       std::vector<const OpenSession*>* result, hostbind::VariantRef attributes);
int32_t FilterResourceSessions(const std::vector<OpenSession>& source,
                               std::vector<const OpenSession*>* result,
                               hostbind::VariantRef attributes);

// The entries that pass, in the list's natural order, as rows. With `whole` given, a
// list whose every entry passes is not copied: `*whole` is set and `result` left empty,
// the list itself standing for its rows (CombinedRows.h).
int32_t FilterNameEntries(const PublishedList<NameEntry>& source, NameRows* result,
                          hostbind::VariantRef attributes, bool* whole = nullptr);
int32_t FilterResourceEntries(const PublishedList<ResourceEntry>& source, NameRows* result,
                              hostbind::VariantRef attributes, bool* whole = nullptr);

}  // namespace catalogue
