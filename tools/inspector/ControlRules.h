// The control's own rules for which names of the sources it shows: the display filter
// (logical names and modular instruments under one bit, VISA names under another) and
// the type class (a logical name kept by its driver's class or prefix, a modular
// instrument by its prefix alone, VISA names never narrowed). Names are compared
// ignoring the case of A to Z, as the plug-in compares them. `explain` gives each rule
// with its reason; `list` uses the same rules to tell the source of each row.
#pragma once

#include <string>

#include "tools/inspector/Lab.h"
#include "tools/inspector/Options.h"

namespace inspector {

// One reason for or against showing a name.
struct Rule {
  std::string filter;  // "display filter" or "type class"
  bool keeps = true;
  std::string reason;
};

Rule DisplayRule(const Options& options, bool visa);
Rule LogicalTypeRule(const Options& options, const LabLogicalName& entry);
Rule DeviceTypeRule(const Options& options, const LabDevice& device);
// VISA names pass any type class.
Rule VisaTypeRule();

// Whether the control shows the entry: every rule keeps it.
bool KeepsLogical(const Options& options, const LabLogicalName& entry);
bool KeepsDevice(const Options& options, const LabDevice& device);
bool KeepsVisa(const Options& options);

}  // namespace inspector
