// An index of a whole entry list by name, ignoring case, on the published lists' hash:
// each name maps to the position of the first entry of that name, the entry that a
// search in list order finds first. The tests hold it against that search, so that the
// hash is seen to join exactly the names that EqualIgnoringCase joins.
//
// It keeps views of the names, not copies: the list must stay where it is while the
// index is used.
#pragma once

#include "catalogue/FoldedNameHash.h"
#include "catalogue/NameEntry.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace catalogue_test {

struct FoldedNameEqual {
  bool operator()(std::string_view left, std::string_view right) const noexcept {
    return catalogue::EqualIgnoringCase(left.data(), left.size(), right.data(), right.size());
  }
};

class NameIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Every entry of the list, at its position; of equal names the earliest is kept.
  template <typename List>
  explicit NameIndex(const List& list) {
    positions_.reserve(list.size());
    for (size_t position = 0; position < list.size(); ++position) {
      Add(list[position].name, position);
    }
  }

  // The position of the first entry named `name` ignoring case, or kNone.
  size_t Find(std::string_view name) const {
    const auto found = positions_.find(name);
    return found == positions_.end() ? kNone : found->second;
  }

  // Notes an entry at `position`; a name already indexed keeps its earlier position.
  void Add(std::string_view name, size_t position) { positions_.try_emplace(name, position); }

 private:
  std::unordered_map<std::string_view, size_t, catalogue::FoldedNameHash, FoldedNameEqual>
      positions_;
};

}  // namespace catalogue_test
