// The control's filters, read from its attribute variant once per request: the display
// filter ("displayFilter"; absent counts as 0) and the type class ("typeClass", read only
// when the display filter shows the names; TypeClass.h has its rule). The rows of every
// source and the sessions of the merge are filtered by what this one read found.
#pragma once

#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <string_view>

namespace catalogue {

// The display filter's bits: the logical names, the modular instruments and the classed
// and other sessions under one; the VISA names and the resource sessions under another.
inline constexpr uint32_t kShowsNames = 0x1000;
inline constexpr uint32_t kShowsVisaNames = 0x2000;

struct ControlFilter {
  uint32_t displayFilter = 0;
  hostbind::OwnedText typeClass;  // null: none

  bool Shows(uint32_t bit) const { return (displayFilter & bit) != 0; }
  // The type class as text; empty for none.
  std::string_view TypeClass() const {
    return typeClass ? std::string_view(typeClass.get()) : std::string_view();
  }
};

// Reads the control's filters into `filter` (which is empty on entry). Returns 0, or the
// host's status of a read that failed: a failed display-filter read shows nothing,
// whatever the host left in the value, and a failed type-class read narrows nothing.
hostbind::HostStatus ReadControlFilter(hostbind::VariantRef attributes, ControlFilter* filter);

}  // namespace catalogue
