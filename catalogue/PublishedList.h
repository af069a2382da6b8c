// One state of a catalogue as readers see it: the entries in the order the source
// delivered them, the same entries in natural order, and the groups of names equal
// ignoring case. Everything a name-list request needs that depends only on the
// catalogue is built here once, when the catalogue changes, not on every request.
//
// A PublishedList is never changed once made, so any number of threads read it without
// a lock for as long as they hold it (readers hold it by a shared pointer).
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/NameTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The entries named alike, ignoring case: where the first of them stands in source
// order, and the positions that they fill in natural order (names equal ignoring case
// compare equal, so they stand together there). A group's end is never 0: a group whose
// end is 0 stands for no entry.
struct NameGroup {
  uint32_t first = 0;
  uint32_t sortedBegin = 0;
  uint32_t sortedEnd = 0;

  bool Known() const { return sortedEnd != 0; }
};

template <typename Entry>
class PublishedList {
 public:
  explicit PublishedList(std::vector<Entry> entries);
  PublishedList(const PublishedList&) = delete;
  PublishedList& operator=(const PublishedList&) = delete;

  const std::vector<Entry>& Entries() const { return entries_; }
  // Every entry once, in natural order (entries equal ignoring case in any order). An
  // entry's index in this order is its position.
  const std::vector<const Entry*>& Sorted() const { return sorted_; }
  // The names in that order, packed one after the other, so that a walk in natural order
  // reads memory in order instead of visiting every entry.
  const char* SortedName(uint32_t position) const { return names_.data() + starts_[position]; }
  uint32_t SortedNameSize(uint32_t position) const {
    return static_cast<uint32_t>(starts_[position + 1] - starts_[position] - 1);
  }
  // The same as plain arrays, for a walk that reads them row after row.
  struct Packed {
    const char* names;
    const size_t* starts;
  };
  Packed PackedNames() const { return {names_.data(), starts_.data()}; }
  // The length of the longest name.
  size_t LongestName() const { return longest_; }
  // The group of `name`, ignoring case; null when no entry is named so.
  // `hash` is HashOf(name).
  const NameGroup* Group(std::string_view name, uint64_t hash) const;
  // The group of `name`, or a group that stands for no entry.
  NameGroup GroupOrNone(std::string_view name, uint64_t hash) const {
    const NameGroup* group = Group(name, hash);
    return group == nullptr ? NameGroup{} : *group;
  }

  // For many look-ups in a row (LookUpAhead below): the hash that a look-up of a name
  // needs, and two hints that fetch, some look-ups ahead, the slot it will read and
  // then the name and entry that slot leads to (always inlined, as NameTable's are).
  static uint64_t HashOf(std::string_view name) { return NameTable<GroupSlot>::HashOf(name); }
  [[gnu::always_inline]] void FetchSlot(uint64_t hash) const { groups_.FetchSlot(hash); }
  [[gnu::always_inline]] void FetchNamed(uint64_t hash) const {
    const GroupSlot* slot = groups_.FirstCandidate(hash);
    if (slot == nullptr) return;
    __builtin_prefetch(names_.data() + slot->nameStart);
    __builtin_prefetch(&entries_[slot->group.first]);
  }
  // For entries that have a class: each class-and-prefix pair once, and the pair of each
  // entry, so that a type class is matched once a pair instead of once an entry (an
  // entry's pair is found by its index in source order, which reads no entry).
  struct ClassPair {
    std::string_view driverClass;  // views of the first entry that has the pair
    std::string_view driverPrefix;
  };
  const std::vector<ClassPair>& ClassPairs() const { return classPairs_; }
  uint32_t ClassPairOf(const Entry* entry) const {
    return classPairOf_[static_cast<size_t>(entry - entries_.data())];
  }

 private:
  std::vector<Entry> entries_;
  std::vector<const Entry*> sorted_;
  std::string names_;             // each name followed by a NUL, in natural order
  std::vector<size_t> starts_;  // where each name begins in names_; one more at the end
  size_t longest_ = 0;
  // The groups, found by their names' folded hash: a look-up reads one slot and the
  // packed name it is checked against, where a table of nodes would follow pointers to
  // scattered memory for each. A slot (24 bytes) keeps where the group's first name
  // stands among the packed names, so that a look-up goes from the slot to the name with
  // no read in between.
  struct GroupSlot {
    uint32_t nameStart = 0;
    uint32_t nameSize = 0;
    NameGroup group;
    bool Used() const { return group.Known(); }
  };
  NameTable<GroupSlot> groups_;
  std::vector<ClassPair> classPairs_;
  std::vector<uint32_t> classPairOf_;  // by index in source order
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

// A published list as its readers hold it.
template <typename Entry>
using SharedList = std::shared_ptr<const PublishedList<Entry>>;

// The one empty list of each kind: what a request reads for a catalogue whose refresh
// is running.
const PublishedList<NameEntry>& EmptyNameEntries();
const PublishedList<ResourceEntry>& EmptyResourceEntries();

}  // namespace catalogue
