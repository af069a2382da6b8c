/*
 * Reads the display filter first, because its bits decide whether the type class is fetched; at
 * either step an absent attribute ends as success.
 */
#include "catalogue/ControlFilter.h"

#include "hostbind/HostFunctions.h"

#include <utility>

namespace catalogue {

hostbind::HostStatus ReadControlFilter(hostbind::VariantRef attributes, ControlFilter* filter) {
  using hostbind::kHostAttributeAbsent;
  using hostbind::kHostDone;
  hostbind::HostStatus status = hostbind::KdVariantPStrGetUI32Attr(
      &attributes, hostbind::kDisplayFilterKey, &filter->displayFilter);
  if (status != kHostDone) {
    // An absent or unreadable filter selects nothing.
    filter->displayFilter = 0;
    return status == kHostAttributeAbsent ? kHostDone : status;
  }
  // A displayFilter of 0x2000 alone lacks bit 0x1000, so it returns here and typeClass stays null,
  // as on entry.
  if (!filter->Shows(kShowsNames)) return kHostDone;
  hostbind::UniqueHostHandle handle;
  status = hostbind::KdVariantPStrGetStringAttr(&attributes, hostbind::kTypeClassKey, &handle);
  if (status == kHostDone) status = hostbind::TakeHostText(&filter->typeClass, std::move(handle));
  return status == kHostAttributeAbsent ? kHostDone : status;
}

}  // namespace catalogue
