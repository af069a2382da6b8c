#include "catalogue/PublishedList.h"

#include "catalogue/NaturalOrder.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

namespace catalogue {

namespace {

// One entry as the sort moves it: the top twelve bytes of its natural key and its
// index in source order, in 16 bytes, so that the sort reads and moves small records
// in one block instead of following pointers to every name.
struct SortRecord {
  uint64_t high;
  uint32_t low;
  uint32_t index;
};

// A group found by the pass in natural order, waiting to be added to the table.
template <typename Slot>
struct PendingGroup {
  uint64_t hash;
  Slot slot;
};

}  // namespace

template <typename Entry>
PublishedList<Entry>::PublishedList(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
  const size_t count = entries_.size();
  std::vector<SortRecord> records;
  records.reserve(count);
  size_t bytes = 0;
  for (size_t k = 0; k < count; ++k) {
    const std::string& name = entries_[k].name;
    const NaturalKey key = NaturalKeyOf(name.data(), name.size());
    records.push_back(
        SortRecord{key.high, static_cast<uint32_t>(key.low >> 32), static_cast<uint32_t>(k)});
    bytes += name.size() + 1;
  }
  // The slots note where a name stands in 32 bits.
  if (bytes > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  // Most pairs differ in their keys; only names whose first twelve key bytes agree are
  // read and compared in full.
  std::sort(records.begin(), records.end(),
            [this](const SortRecord& left, const SortRecord& right) {
              if (left.high != right.high) return left.high < right.high;
              if (left.low != right.low) return left.low < right.low;
              return NaturalNameLess(entries_[left.index], entries_[right.index]);
            });

  sorted_.reserve(count);
  names_.reserve(bytes);
  starts_.reserve(count + 1);
  groups_.Reserve(count);
  // One pass in natural order packs the names and closes each group as it ends: names
  // equal ignoring case compare equal, so a group is a run of the sorted list. The
  // entries lie scattered in that order, so each is fetched some steps ahead.
  uint32_t groupBegin = 0;
  uint32_t groupFirst = 0;
  // A group's hash is taken from its first name, packed moments ago and still in the
  // cache. The table lies scattered in any order: groups wait in a ring while their
  // slots are fetched, and are added some groups later.
  constexpr size_t kRing = 32;
  PendingGroup<GroupSlot> ring[kRing];
  size_t pending = 0;
  const auto closeGroup = [&](uint32_t end) {
    const uint32_t nameSize = SortedNameSize(groupBegin);
    const uint64_t groupHash = HashOf(std::string_view(SortedName(groupBegin), nameSize));
    FetchSlot(groupHash);
    PendingGroup<GroupSlot>& waiting = ring[pending % kRing];
    if (pending >= kRing) groups_.Add(waiting.hash, waiting.slot);
    waiting = PendingGroup<GroupSlot>{groupHash, GroupSlot{static_cast<uint32_t>(starts_[groupBegin]),
                                              nameSize, NameGroup{groupFirst, groupBegin, end}}};
    ++pending;
  };
  LookUpAhead(
      count, [&](size_t k) { __builtin_prefetch(&entries_[records[k].index]); },
      [&](size_t k) { __builtin_prefetch(entries_[records[k].index].name.data()); },
      [&](size_t k) {
        const SortRecord& record = records[k];
        const Entry& entry = entries_[record.index];
        const auto position = static_cast<uint32_t>(k);
        const size_t start = names_.size();
        starts_.push_back(start);
        names_.append(entry.name).push_back('\0');
        longest_ = std::max(longest_, entry.name.size());
        sorted_.push_back(&entry);
        if (k > 0) {
          const SortRecord& previous = records[k - 1];
          const bool sameGroup =
              previous.high == record.high && previous.low == record.low &&
              EqualIgnoringCase(SortedName(groupBegin), SortedNameSize(groupBegin),
                                entry.name.data(), entry.name.size());
          if (sameGroup) {
            groupFirst = std::min(groupFirst, record.index);
            return;
          }
          closeGroup(position);
        }
        groupBegin = position;
        groupFirst = record.index;
      });
  starts_.push_back(names_.size());
  if (count > 0) closeGroup(static_cast<uint32_t>(count));
  for (size_t k = pending > kRing ? pending - kRing : 0; k < pending; ++k) {
    const PendingGroup<GroupSlot>& last = ring[k % kRing];
    groups_.Add(last.hash, last.slot);
  }
  NoteClassPairs();
}

template <typename Entry>
void PublishedList<Entry>::NoteClassPairs() {
  if constexpr (requires(const Entry& entry) { entry.driverClass; }) {
    // A catalogue has few drivers, so the pairs are found by a scan, the last one first;
    // past a few dozen, through an index of them.
    constexpr size_t kScanned = 32;
    std::unordered_map<std::string, uint32_t> index;
    std::string key;
    const auto same = [](const ClassPair& pair, const Entry& entry) {
      return pair.driverClass == entry.driverClass && pair.driverPrefix == entry.driverPrefix;
    };
    classPairOf_.reserve(entries_.size());
    uint32_t last = 0;
    for (const Entry& entry : entries_) {
      if (classPairs_.empty() || !same(classPairs_[last], entry)) {
        const auto count = static_cast<uint32_t>(classPairs_.size());
        uint32_t found = count;
        if (count <= kScanned) {
          for (uint32_t k = 0; k < count && found == count; ++k) {
            if (same(classPairs_[k], entry)) found = k;
          }
        } else {
          key.assign(entry.driverClass).push_back('\0');
          key.append(entry.driverPrefix);
          if (const auto at = index.find(key); at != index.end()) found = at->second;
        }
        if (found == count) {
          classPairs_.push_back({entry.driverClass, entry.driverPrefix});
          if (count + 1 > kScanned) {
            // The index holds every pair once the scan would grow too long.
            for (uint32_t k = static_cast<uint32_t>(index.size()); k <= count; ++k) {
              key.assign(classPairs_[k].driverClass).push_back('\0');
              key.append(classPairs_[k].driverPrefix);
              index.emplace(key, k);
            }
          }
        }
        last = found;
      }
      classPairOf_.push_back(last);
    }
  }
}

template <typename Entry>
const NameGroup* PublishedList<Entry>::Group(std::string_view name, uint64_t hash) const {
  const GroupSlot* slot = groups_.Find(name, hash, [this](const GroupSlot& candidate) {
    return std::string_view(names_.data() + candidate.nameStart, candidate.nameSize);
  });
  return slot == nullptr ? nullptr : &slot->group;
}

template class PublishedList<NameEntry>;
template class PublishedList<ResourceEntry>;

const PublishedList<NameEntry>& EmptyNameEntries() {
  static const PublishedList<NameEntry> empty{{}};
  return empty;
}

const PublishedList<ResourceEntry>& EmptyResourceEntries() {
  static const PublishedList<ResourceEntry> empty{{}};
  return empty;
}

}  // namespace catalogue
