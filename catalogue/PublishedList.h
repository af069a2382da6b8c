// One state of a catalogue as readers see it: the entries in the order the source
// delivered them, the same entries in natural order, and the groups of names equal
// ignoring case. Everything a name-list request needs that depends only on the
// catalogue is built here once, when the catalogue changes, not on every request.
//
// A PublishedList is never changed once made, so any number of threads read it without
// a lock for as long as they hold it (readers hold it by a shared pointer).
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/FoldedNameHash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The entries named alike, ignoring case: where the first of them stands in source
// order, and the range that they fill in natural order (names equal ignoring case
// compare equal, so they stand together there).
struct NameGroup {
  uint32_t first = 0;
  uint32_t sortedBegin = 0;
  uint32_t sortedEnd = 0;
};

template <typename Entry>
class PublishedList {
 public:
  explicit PublishedList(std::vector<Entry> entries);
  PublishedList(const PublishedList&) = delete;
  PublishedList& operator=(const PublishedList&) = delete;

  const std::vector<Entry>& Entries() const { return entries_; }
  // Every entry once, in natural order (entries equal ignoring case in any order).
  const std::vector<const Entry*>& Sorted() const { return sorted_; }
  // The names and open flags in that order, packed one after the other, so that a walk
  // in natural order reads memory in order instead of visiting every entry.
  const char* SortedName(uint32_t position) const { return names_.data() + starts_[position]; }
  uint32_t SortedNameSize(uint32_t position) const {
    return static_cast<uint32_t>(starts_[position + 1] - starts_[position] - 1);
  }
  uint8_t SortedOpen(uint32_t position) const { return open_[position]; }
  // The same three as plain arrays, for a walk that reads them row after row.
  struct Packed {
    const char* names;
    const size_t* starts;
    const uint8_t* open;
  };
  Packed PackedNames() const { return {names_.data(), starts_.data(), open_.data()}; }
  // The length of the longest name.
  size_t LongestName() const { return longest_; }
  // The group of `name`, ignoring case; null when no entry is named so.
  // `hash` is HashOf(name).
  const NameGroup* Group(std::string_view name, uint64_t hash) const;

  // For many look-ups in a row (LookUpAhead below): the hash that a look-up of a name
  // needs, and two hints that fetch, some look-ups ahead, the slot it will read and
  // then the name and entry that slot leads to.
  // Both are always inlined: a call to a function that only prefetches is free of side
  // effects to the compiler, which then drops the call and the prefetch with it.
  static uint64_t HashOf(std::string_view name) { return FoldedNameHash()(name); }
  [[gnu::always_inline]] void FetchSlot(uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  [[gnu::always_inline]] void FetchNamed(uint64_t hash) const {
    const Slot& slot = slots_[hash & (slots_.size() - 1)];
    if (slot.group.sortedEnd == 0 || slot.check != static_cast<uint32_t>(hash >> 32)) return;
    __builtin_prefetch(names_.data() + slot.nameStart);
    __builtin_prefetch(&entries_[slot.group.first]);
  }
  // For entries that have a class: each class-and-prefix pair once, and the pair of each
  // entry, so that a type class is matched once a pair instead of once an entry (an
  // entry's pair is found by its place in source order, which reads no entry).
  struct ClassPair {
    std::string_view driverClass;  // views of the first entry that has the pair
    std::string_view driverPrefix;
  };
  const std::vector<ClassPair>& ClassPairs() const { return classPairs_; }
  uint32_t ClassPairOf(const Entry* entry) const {
    return classPairOf_[static_cast<size_t>(entry - entries_.data())];
  }

  // The first entry in source order named `name` ignoring case, or null.
  const Entry* FirstNamed(std::string_view name, uint64_t hash) const {
    const NameGroup* group = Group(name, hash);
    return group == nullptr ? nullptr : &entries_[group->first];
  }

 private:
  std::vector<Entry> entries_;
  std::vector<const Entry*> sorted_;
  std::string names_;             // each name followed by a NUL, in natural order
  std::vector<size_t> starts_;  // where each name begins in names_; one more at the end
  std::vector<uint8_t> open_;
  size_t longest_ = 0;
  // The groups in one flat table, found by their names' folded hash with linear probing:
  // a look-up reads one slot and the packed name it is checked against, where a table of
  // nodes would follow pointers to scattered memory for each.
  // 24 bytes: the hash's high half beside the group, so that a probe that meets another
  // name rarely has to read that name, and where that name stands among the packed
  // names, so that a look-up goes from the slot to the name with no read in between. A
  // group's end is never 0, so 0 marks a free slot.
  struct Slot {
    uint32_t check = 0;
    uint32_t nameStart = 0;
    uint32_t nameSize = 0;
    NameGroup group;
  };
  std::vector<Slot> slots_;  // a power of two, at most half full
  void AddGroup(uint64_t hash, NameGroup group, uint32_t nameStart, uint32_t nameSize);
  std::vector<ClassPair> classPairs_;
  std::vector<uint32_t> classPairOf_;  // by position in source order
  void NoteClassPairs();
};

// Runs visit(k) for k = 0 to count - 1, in order, with fetchSlots(k) called 32 and
// fetchNames(k) 16 steps before visit(k): look-ups of scattered names then wait for
// memory side by side instead of one after the other. (At 8 steps apart a slot was
// still on its way when its name was fetched.)
template <typename FetchSlots, typename FetchNames, typename Visit>
void LookUpAhead(size_t count, FetchSlots fetchSlots, FetchNames fetchNames, Visit visit) {
  constexpr size_t kFar = 32;
  constexpr size_t kNear = 16;
  for (size_t k = 0; k < count && k < kFar; ++k) fetchSlots(k);
  for (size_t k = 0; k < count && k < kNear; ++k) fetchNames(k);
  for (size_t k = 0; k < count; ++k) {
    if (k + kFar < count) fetchSlots(k + kFar);
    if (k + kNear < count) fetchNames(k + kNear);
    visit(k);
  }
}

extern template class PublishedList<NameEntry>;
extern template class PublishedList<ResourceEntry>;

using NameEntryView = std::shared_ptr<const PublishedList<NameEntry>>;
using ResourceEntryView = std::shared_ptr<const PublishedList<ResourceEntry>>;

// The one empty list of each kind: what a request reads for a catalogue whose refresh
// is running.
const PublishedList<NameEntry>& EmptyNameEntries();
const PublishedList<ResourceEntry>& EmptyResourceEntries();

}  // namespace catalogue
