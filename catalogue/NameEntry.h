// The two entry records of the name catalogue and the operations shared on them.
//
// NameEntry      a name that carries an instrument class: a logical name, a modular
//                device, or an open session on either.
// ResourceEntry  a VISA resource name, or an open session on one.
//
// Both carry `name`, so that one sort predicate and one case-blind comparison serve
// both. `open` is 1 for an entry that stands for a session the host holds open. Entries
// are plain values that own their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct NameEntry {
  NameEntry(std::string entryName, uint8_t isOpen, std::string entryDriverClass,
            std::string entryDriverPrefix)
      : name(std::move(entryName)),
        open(isOpen),
        driverClass(std::move(entryDriverClass)),
        driverPrefix(std::move(entryDriverPrefix)) {}

  std::string name;
  uint8_t open;
  std::string driverClass;
  std::string driverPrefix;

  bool operator==(const NameEntry&) const = default;
};

struct ResourceEntry {
  ResourceEntry(std::string entryName, uint8_t isOpen)
      : name(std::move(entryName)), open(isOpen) {}

  std::string name;
  uint8_t open;

  bool operator==(const ResourceEntry&) const = default;
};

using NameEntryList = std::vector<NameEntry>;
using ResourceEntryList = std::vector<ResourceEntry>;

// The one case folding of names: 'A' to 'Z' become 'a' to 'z', every other byte (also
// 128 to 255) stays as it is, whatever the locale.
constexpr unsigned char FoldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Equal length and equal bytes once only 'A' to 'Z' are folded to 'a' to 'z'; no locale.
bool EqualIgnoringCase(const char* left, size_t leftLength, const char* right,
                       size_t rightLength);

// True when `filter` is null or empty, or equals the entry's driverClass or
// driverPrefix ignoring case (whole texts only).
bool MatchesTypeClass(std::string_view driverClass, std::string_view driverPrefix,
                      const char* filter);
// The same with a non-empty filter measured once, for many entries in a row.
inline bool MatchesTypeClass(std::string_view driverClass, std::string_view driverPrefix,
                             std::string_view filter) {
  return EqualIgnoringCase(driverClass.data(), driverClass.size(), filter.data(),
                           filter.size()) ||
         EqualIgnoringCase(driverPrefix.data(), driverPrefix.size(), filter.data(),
                           filter.size());
}
inline bool MatchesTypeClass(const NameEntry& entry, const char* filter) {
  return MatchesTypeClass(entry.driverClass, entry.driverPrefix, filter);
}

}  // namespace catalogue
