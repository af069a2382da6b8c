// The display filter's and the type class's rules, each with its reason.
#include "tools/inspector/ControlRules.h"

#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

const char* ShownName(Shown shown) {
  switch (shown) {
    case Shown::Logical:
      return "logical";
    case Shown::Visa:
      return "visa";
    case Shown::Both:
      break;
  }
  return "both";
}

bool NarrowsNothing(const std::optional<std::string>& typeClass) {
  return !typeClass || typeClass->empty() || SameName(*typeClass, "Ivi");
}

constexpr const char* kNarrowsNothing = "no type class, an empty one or Ivi narrows nothing";

}  // namespace

Rule DisplayRule(const Options& options, bool visa) {
  const uint32_t bit = visa ? 0x2000 : 0x1000;
  Rule rule{"display filter", (static_cast<uint32_t>(options.shown) & bit) != 0, {}};
  rule.reason = std::string("--filter ") + ShownName(options.shown) +
                (rule.keeps ? " shows " : " hides ") +
                (visa ? "the VISA names (bit 0x2000)"
                      : "the logical names and modular instruments (bit 0x1000)");
  return rule;
}

Rule LogicalTypeRule(const Options& options, const LabLogicalName& entry) {
  Rule rule{"type class", true, {}};
  if (NarrowsNothing(options.typeClass)) {
    rule.reason = kNarrowsNothing;
    return rule;
  }
  const std::string& wanted = *options.typeClass;
  if (SameName(entry.driverClass, wanted)) {
    rule.reason = "its driver's class " + entry.driverClass + " equals " + wanted +
                  " (ignoring case)";
  } else if (SameName(entry.prefix, wanted)) {
    rule.reason = "its driver's prefix " + entry.prefix + " equals " + wanted +
                  " (ignoring case)";
  } else {
    rule.keeps = false;
    rule.reason = "neither its driver's class " + entry.driverClass + " nor its prefix " +
                  entry.prefix + " equals " + wanted;
  }
  return rule;
}

Rule DeviceTypeRule(const Options& options, const LabDevice& device) {
  Rule rule{"type class", true, {}};
  if (NarrowsNothing(options.typeClass)) {
    rule.reason = kNarrowsNothing;
    return rule;
  }
  const std::string& wanted = *options.typeClass;
  // The plug-in's catalogue keeps a device's prefix in both of its class fields.
  const std::string why = "a modular instrument is matched by its prefix alone: the catalogue "
                          "puts a device's prefix in both class fields";
  rule.keeps = SameName(device.prefix, wanted);
  if (rule.keeps) {
    rule.reason = "its prefix " + device.prefix + " equals " + wanted + " (" + why + ")";
  } else if (SameName(device.deviceClass, wanted)) {
    rule.reason = "its class reads " + device.deviceClass + ", but " + why + ", so " + wanted +
                  " hides it while --type-class " + device.prefix + " shows it";
  } else {
    rule.reason = "its prefix " + device.prefix + " is not " + wanted + " (" + why + ")";
  }
  return rule;
}

Rule VisaTypeRule() { return {"type class", true, "the type class never narrows VISA names"}; }

bool KeepsLogical(const Options& options, const LabLogicalName& entry) {
  return DisplayRule(options, false).keeps && LogicalTypeRule(options, entry).keeps;
}

bool KeepsDevice(const Options& options, const LabDevice& device) {
  return DisplayRule(options, false).keeps && DeviceTypeRule(options, device).keeps;
}

bool KeepsVisa(const Options& options) { return DisplayRule(options, true).keeps; }

}  // namespace inspector
