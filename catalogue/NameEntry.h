// The two entry records of the name catalogue.
//
// NameEntry      a name that carries an instrument class: a logical name or a modular
//                device.
// ResourceEntry  a VISA resource name.
//
// Both carry `name`, so that one sort predicate and one case-blind comparison
// (CaseFold.h) serve both. Entries are plain values that own their texts; whether a row
// is marked open is the request's to say (CombineSessions.h), never an entry's.
#pragma once

#include "catalogue/CaseFold.h"

#include <string>
#include <vector>

namespace catalogue {

struct NameEntry {
  NameEntry(std::string entryName, std::string entryDriverClass, std::string entryDriverPrefix)
      : name(std::move(entryName)),
        driverClass(std::move(entryDriverClass)),
        driverPrefix(std::move(entryDriverPrefix)) {}

  std::string name;
  std::string driverClass;
  std::string driverPrefix;

  bool operator==(const NameEntry&) const = default;
};

struct ResourceEntry {
  ResourceEntry(std::string entryName) : name(std::move(entryName)) {}

  std::string name;

  bool operator==(const ResourceEntry&) const = default;
};

using NameEntryList = std::vector<NameEntry>;
using ResourceEntryList = std::vector<ResourceEntry>;

}  // namespace catalogue
