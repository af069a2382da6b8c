#include "catalogue/PublishedList.h"

#include "catalogue/NaturalOrder.h"

#include <algorithm>
#include <limits>
#include <new>

namespace catalogue {

template <typename Entry>
PublishedList<Entry>::PublishedList(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
  sorted_.reserve(entries_.size());
  for (const Entry& entry : entries_) sorted_.push_back(&entry);
  std::sort(sorted_.begin(), sorted_.end(), [](const Entry* left, const Entry* right) {
    return NaturalNameLess(*left, *right);
  });
  size_t bytes = 0;
  for (const Entry* entry : sorted_) bytes += entry->name.size() + 1;
  // The slots note where a name stands in 32 bits.
  if (bytes > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  names_.reserve(bytes);
  starts_.reserve(sorted_.size() + 1);
  open_.reserve(sorted_.size());
  for (const Entry* entry : sorted_) {
    starts_.push_back(names_.size());
    names_.append(entry->name).push_back('\0');
    longest_ = std::max(longest_, entry->name.size());
    open_.push_back(entry->open);
  }
  starts_.push_back(names_.size());

  size_t capacity = 16;
  while (capacity < 2 * sorted_.size()) capacity *= 2;
  slots_.resize(capacity);
  const FoldedNameHash hash;
  for (uint32_t begin = 0; begin < sorted_.size();) {
    // Names equal ignoring case compare equal, so a group is a run of the sorted list.
    const std::string& name = sorted_[begin]->name;
    uint32_t end = begin + 1;
    const Entry* first = sorted_[begin];
    for (; end < sorted_.size() && EqualIgnoringCase(sorted_[end]->name, name); ++end) {
      first = std::min(first, sorted_[end]);
    }
    AddGroup(hash(name), NameGroup{static_cast<uint32_t>(first - entries_.data()), begin, end},
             static_cast<uint32_t>(starts_[begin]), static_cast<uint32_t>(name.size()));
    begin = end;
  }
}

template <typename Entry>
void PublishedList<Entry>::AddGroup(uint64_t hash, NameGroup group, uint32_t nameStart,
                                    uint32_t nameSize) {
  const size_t mask = slots_.size() - 1;
  size_t index = hash & mask;
  while (slots_[index].group.sortedEnd != 0) index = (index + 1) & mask;
  slots_[index] = Slot{static_cast<uint32_t>(hash >> 32), nameStart, nameSize, group};
}

template <typename Entry>
const NameGroup* PublishedList<Entry>::Group(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const auto check = static_cast<uint32_t>(hash >> 32);
  for (size_t index = hash & mask; slots_[index].group.sortedEnd != 0; index = (index + 1) & mask) {
    const Slot& slot = slots_[index];
    if (slot.check != check) continue;
    if (EqualIgnoringCase(names_.data() + slot.nameStart, slot.nameSize, name.data(),
                          name.size())) {
      return &slot.group;
    }
  }
  return nullptr;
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
