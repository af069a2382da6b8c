#include "catalogue/PublishedList.h"

#include "catalogue/NaturalOrder.h"

#include <algorithm>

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
  names_.reserve(bytes);
  starts_.reserve(sorted_.size() + 1);
  open_.reserve(sorted_.size());
  for (const Entry* entry : sorted_) {
    starts_.push_back(names_.size());
    names_.append(entry->name).push_back('\0');
    open_.push_back(entry->open);
  }
  starts_.push_back(names_.size());

  groups_.reserve(sorted_.size());
  for (uint32_t begin = 0; begin < sorted_.size();) {
    // Names equal ignoring case compare equal, so a group is a run of the sorted list.
    const std::string& name = sorted_[begin]->name;
    uint32_t end = begin + 1;
    const Entry* first = sorted_[begin];
    for (; end < sorted_.size() && EqualIgnoringCase(sorted_[end]->name, name); ++end) {
      first = std::min(first, sorted_[end]);
    }
    groups_.try_emplace(name, NameGroup{static_cast<uint32_t>(first - entries_.data()),
                                        begin, end});
    begin = end;
  }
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
