// The display filter's and the type class's rules, each with its reason. The type class
// is decided by the plug-in's own rule (catalogue/TypeClass.h); only the words are the
// inspector's.
#include "tools/inspector/ControlRules.h"

#include "catalogue/TypeClass.h"

namespace inspector {
namespace {

// Gives the word that --filter takes, for use in a reason. Both leaves the switch and shares the
// final return.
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

// The control passes no type class as none at all, which the plug-in reads as empty.
std::string_view TypeClassOf(const Options& options) {
  // The view borrows the string inside the options, so it is valid only while they live and are
  // unchanged.
  return options.typeClass ? std::string_view(*options.typeClass) : std::string_view();
}

constexpr const char* kNarrowsNothing = "no type class, an empty one or Ivi narrows nothing";

}  // namespace

// Treats the shown value as a bit mask and tests the bit of the kind asked about. A value of
// 0x1000 has no bit in common with 0x2000, so the VISA rule gets keeps = false and its reason says
// "hides"; a value with both bits keeps both kinds.
Rule DisplayRule(const Options& options, bool visa) {
  const uint32_t bit = visa ? 0x2000 : 0x1000;
  Rule rule{"display filter", (static_cast<uint32_t>(options.shown) & bit) != 0, {}};
  rule.reason = std::string("--filter ") + ShownName(options.shown) +
                (rule.keeps ? " shows " : " hides ") +
                (visa ? "the VISA names (bit 0x2000)"
                      : "the logical names and modular instruments (bit 0x1000)");
  return rule;
}

// The rule starts as keeping, and only the Neither case clears that. The other cases differ in the
// reason alone, so a new kind of match would keep the name until it gets a case here.
Rule LogicalTypeRule(const Options& options, const LabLogicalName& entry) {
  Rule rule{"type class", true, {}};
  const std::string_view wanted = TypeClassOf(options);
  switch (catalogue::MatchTypeClass(wanted, entry.driverClass, entry.prefix)) {
    case catalogue::TypeClassMatch::EveryClass:
      rule.reason = kNarrowsNothing;
      break;
    case catalogue::TypeClassMatch::ByClass:
      rule.reason = "its driver's class " + entry.driverClass + " equals " +
                    std::string(wanted) + " (ignoring case)";
      break;
    case catalogue::TypeClassMatch::ByPrefix:
      rule.reason = "its driver's prefix " + entry.prefix + " equals " + std::string(wanted) +
                    " (ignoring case)";
      break;
    case catalogue::TypeClassMatch::Neither:
      rule.keeps = false;
      rule.reason = "neither its driver's class " + entry.driverClass + " nor its prefix " +
                    entry.prefix + " equals " + std::string(wanted);
      break;
  }
  return rule;
}

Rule DeviceTypeRule(const Options& options, const LabDevice& device) {
  Rule rule{"type class", true, {}};
  const std::string_view wanted = TypeClassOf(options);
  // The plug-in's catalogue keeps a device's prefix in both of its class fields.
  const catalogue::TypeClassMatch match =
      catalogue::MatchTypeClass(wanted, device.prefix, device.prefix);
  if (match == catalogue::TypeClassMatch::EveryClass) {
    rule.reason = kNarrowsNothing;
    return rule;
  }
  const std::string why = "a modular instrument is matched by its prefix alone: the catalogue "
                          "puts a device's prefix in both class fields";
  // This result is final. The second match below, on the device's class with an empty prefix, only
  // picks the wording: for class IviDmm, prefix acme and a wanted IviDmm, the device stays hidden,
  // and the reason names --type-class acme as the one that shows it.
  rule.keeps = match != catalogue::TypeClassMatch::Neither;
  if (rule.keeps) {
    rule.reason = "its prefix " + device.prefix + " equals " + std::string(wanted) + " (" +
                  why + ")";
  } else if (catalogue::MatchTypeClass(wanted, device.deviceClass, {}) ==
             catalogue::TypeClassMatch::ByClass) {
    rule.reason = "its class reads " + device.deviceClass + ", but " + why + ", so " +
                  std::string(wanted) + " hides it while --type-class " + device.prefix +
                  " shows it";
  } else {
    rule.reason = "its prefix " + device.prefix + " is not " + std::string(wanted) + " (" + why +
                  ")";
  }
  return rule;
}

// Always keeps; it is there so that a VISA name is explained by the same two filters as the other
// kinds.
Rule VisaTypeRule() { return {"type class", true, "the type class never narrows VISA names"}; }

// The type class is looked at only when the display filter keeps the name, as both must agree.
bool KeepsLogical(const Options& options, const LabLogicalName& entry) {
  return DisplayRule(options, false).keeps && LogicalTypeRule(options, entry).keeps;
}

bool KeepsDevice(const Options& options, const LabDevice& device) {
  return DisplayRule(options, false).keeps && DeviceTypeRule(options, device).keeps;
}

// The type class is left out because its rule for VISA names cannot hide one.
bool KeepsVisa(const Options& options) { return DisplayRule(options, true).keeps; }

}  // namespace inspector
