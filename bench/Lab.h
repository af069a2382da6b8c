// The labs that the request benchmarks serve: E logical names, R VISA names and S open
// sessions, at three sizes a tenfold step apart, made deterministically so that every
// program and every run asks for the same list.
//
// The names are unique ignoring case, so that E and R are the entry counts a request
// sees. Half the sessions are open on logical names, half on VISA names, spread over the
// lists; each is named like its base name in another letter case, so that the merge
// classes it and the combining step marks that entry open instead of adding a row.
//
// The narrowed lab (LabKind::Narrowed) is the same lab with modular instruments (3 per
// 100 logical names) and a control that narrows by type class: one logical name and one
// device in a hundred carry the narrowing driver, whose prefix is the type class (a
// device is matched by its prefix), and one session in ten is open on a device instead
// of a VISA name. Its names are those of the plain lab of its size, so the two compare
// directly.
#pragma once

#include "bench/InstrumentNames.h"
#include "tools/host/HostScenario.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

struct LabSize {
  size_t logicalNames;
  size_t visaNames;
  size_t sessions;
  // More runs of the small sizes, whose few milliseconds a busy machine shifts most.
  int repetitions;
};

inline constexpr LabSize kLabSizes[] = {
    {1000, 1000, 100, 61}, {10000, 10000, 1000, 25}, {100000, 100000, 10000, 11}};

// The lab's drivers: the first serves every logical name and device of the plain lab.
struct LabDriver {
  const char* name;
  const char* driverClass;
  const char* prefix;
};
inline constexpr LabDriver kLabDrivers[] = {{"acme5_driver", "IviDmm", "acme5"},
                                            {"qrScope_driver", "IviScope", "qrScope"}};
inline constexpr uint8_t kNarrowingDriver = 1;
// The narrowed lab's share of names that its type class lets through: one in this many.
inline constexpr size_t kNarrowedOneIn = 100;

enum class LabKind { Plain, Narrowed };

struct LabDevice {
  std::string name;
  uint8_t driver;  // index into kLabDrivers: its class and prefix
};

struct Lab {
  std::vector<std::string> logicalNames;
  std::vector<std::string> visaNames;
  // Each with a name and a base name.
  std::vector<standin::Session> sessions;
  // The driver of each logical name (index into kLabDrivers); empty: the first for all.
  std::vector<uint8_t> logicalDrivers;
  std::vector<LabDevice> devices;
  // The control's "typeClass" attribute; empty: the control has none.
  std::string typeClass;

  uint8_t LogicalDriver(size_t k) const {
    return logicalDrivers.empty() ? uint8_t{0} : logicalDrivers[k];
  }
  // Whether the control's type class lets through a name of this driver. Simpler than
  // the system's rule (class or prefix, ignoring case), and the same here: the type class
  // is the narrowing driver's prefix as written, and no other class or prefix equals it.
  bool Shows(uint8_t driver) const {
    return typeClass.empty() || typeClass == kLabDrivers[driver].prefix;
  }
};

// A refresh that changes the lab renames one name in this many of each source, those at
// the places IsRenamedPlace names, by appending kRenamedSuffix; the next such refresh
// takes the suffix off again (ToggleRenamed).
inline constexpr size_t kRenamedOneIn = 100;
inline constexpr std::string_view kRenamedSuffix = "_r";
inline bool IsRenamedPlace(size_t k) { return k % kRenamedOneIn == kRenamedOneIn / 2; }
inline void ToggleRenamed(std::string& name) {
  if (name.ends_with(kRenamedSuffix)) {
    name.resize(name.size() - kRenamedSuffix.size());
  } else {
    name += kRenamedSuffix;
  }
}

inline std::vector<std::string> NumberedNames(size_t count, bool visa, uint32_t seed) {
  NameMaker maker(seed);
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    std::string stem = visa ? maker.VisaName() : maker.LogicalName();
    names.push_back(std::to_string(k) + "_" + stem);
  }
  return names;
}

// "61, 25 and 11": the runs of each size (times `factor`), for the programs' headings.
inline std::string RepetitionsText(int factor = 1) {
  std::string text;
  for (size_t k = 0; k < std::size(kLabSizes); ++k) {
    if (k > 0) text += k + 1 == std::size(kLabSizes) ? " and " : ", ";
    text += std::to_string(kLabSizes[k].repetitions * factor);
  }
  return text;
}

inline Lab MakeLab(const LabSize& size, LabKind kind = LabKind::Plain) {
  Lab lab{NumberedNames(size.logicalNames, false, 11), NumberedNames(size.visaNames, true, 12),
          {}, {}, {}, {}};
  if (kind == LabKind::Narrowed) {
    lab.typeClass = kLabDrivers[kNarrowingDriver].prefix;
    lab.logicalDrivers.resize(size.logicalNames);
    for (size_t k = 0; k < size.logicalNames; ++k) {
      lab.logicalDrivers[k] = k % kNarrowedOneIn == 0 ? kNarrowingDriver : uint8_t{0};
    }
    NameMaker maker(13);
    const size_t devices = size.logicalNames * 3 / 100;
    for (size_t k = 0; k < devices; ++k) {
      lab.devices.push_back({std::to_string(k) + "_" + maker.DeviceName(),
                             k % kNarrowedOneIn == 0 ? kNarrowingDriver : uint8_t{0}});
    }
  }
  lab.sessions.reserve(size.sessions);
  for (size_t k = 0; k < size.sessions; ++k) {
    // Far apart in list order, so that a search in that order would walk far for most.
    // The stride is prime to every list size here, so no base name has two sessions.
    std::string base;
    if (!lab.devices.empty() && k % 10 == 9) {
      base = lab.devices[(k / 10 * 7919) % lab.devices.size()].name;
    } else {
      const std::vector<std::string>& source = k % 2 == 0 ? lab.logicalNames : lab.visaNames;
      base = source[(k / 2 * 7919) % source.size()];
    }
    std::string name = base;
    for (char& c : name) c = FlipCase(c);
    lab.sessions.push_back({.name = std::move(name), .baseName = std::move(base)});
  }
  return lab;
}

}  // namespace bench
