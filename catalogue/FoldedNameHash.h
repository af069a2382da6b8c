// The hash of a name under the one case folding (FoldCase): names equal ignoring case
// hash alike, and a look-up folds nothing into a copy. The published lists find their
// groups of names by it.
#pragma once

#include <cstddef>
#include <string_view>

namespace catalogue {

struct FoldedNameHash {
  size_t operator()(std::string_view name) const noexcept;
};

}  // namespace catalogue
