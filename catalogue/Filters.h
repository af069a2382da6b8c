// The control's display filter and type class applied to entry lists.
//
// Both filters read "displayFilter" from the control's attribute variant (absent counts
// as 0); bit 0x1000 selects NameEntry lists, bit 0x2000 ResourceEntry lists. The type
// class narrows NameEntry lists only; a type class equal to "Ivi" ignoring case narrows
// nothing. Past the display-filter read, `result` is replaced whole.
#pragma once

#include "catalogue/NameEntry.h"
#include "hostbind/HostData.h"

#include <cstdint>

namespace catalogue {

int32_t FilterNameEntries(const NameEntryList& source, NameEntryList* result,
                          hostbind::VariantRef attributes);
int32_t FilterResourceEntries(const ResourceEntryList& source, ResourceEntryList* result,
                              hostbind::VariantRef attributes);

}  // namespace catalogue
