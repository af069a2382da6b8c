// A published list as sessions sorted on it remember it: which list it was, and whether
// it still lives. A list counts as the same only while it is alive (or is the one empty
// list of its kind, which always is), so that a new list made at the address of a freed
// one is never taken for it.
#pragma once

#include "catalogue/PublishedList.h"

#include <memory>

namespace catalogue {

class ListIdentity {
 public:
  ListIdentity() = default;
  template <typename Entry>
  explicit ListIdentity(const SharedList<Entry>& list) : list_(list.get()), alive_(list) {}

  // Whether `list` is this very list, still alive.
  bool Is(const void* list) const;

 private:
  const void* list_ = nullptr;
  std::weak_ptr<const void> alive_;
};

}  // namespace catalogue
