// Finds entries by name ignoring case through a hash of the folded names, so that the
// open-session merge and the request's combining step cost one lookup per session
// instead of a search through every entry.
//
// The index maps each name, as it meets names equal ignoring case, to the position of
// the first entry of that name: the entry that a search in list order would find first.
// It keeps views of the names, not copies, so the texts it was given must stay where
// they are while it is used: a list that grows must have its room reserved first.
#pragma once

#include "catalogue/NameEntry.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace catalogue {

// Hash and equality of names under the one case folding (FoldCase), so that keys keep
// the names as they were written and a lookup folds nothing into a copy.
struct FoldedNameHash {
  size_t operator()(std::string_view name) const noexcept;
};
struct FoldedNameEqual {
  bool operator()(std::string_view left, std::string_view right) const noexcept {
    return EqualIgnoringCase(left.data(), left.size(), right.data(), right.size());
  }
};

class NameIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  NameIndex() = default;
  // Every entry of the list, at its position; of equal names the earliest is kept.
  explicit NameIndex(const NameEntryList& list) { AddAll(list); }
  explicit NameIndex(const ResourceEntryList& list) { AddAll(list); }

  // The position of the first entry named `name` ignoring case, or kNone.
  size_t Find(std::string_view name) const {
    const auto found = positions_.find(name);
    return found == positions_.end() ? kNone : found->second;
  }
  bool Contains(std::string_view name) const { return Find(name) != kNone; }

  // Notes an entry at `position`; a name already indexed keeps its earlier position.
  void Add(std::string_view name, size_t position) { positions_.try_emplace(name, position); }

 private:
  template <typename List>
  void AddAll(const List& list) {
    positions_.reserve(list.size());
    for (size_t position = 0; position < list.size(); ++position) {
      Add(list[position].name, position);
    }
  }

  std::unordered_map<std::string_view, size_t, FoldedNameHash, FoldedNameEqual> positions_;
};

}  // namespace catalogue
