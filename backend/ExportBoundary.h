// Where a C++ exception must stop: at every exported function and at the top of every
// worker. The host's process must never end through std::terminate because a lock could
// not be taken or memory ran out somewhere inside; the caller gets the status that the
// entry point gives for a failure instead.
#pragma once

#include <utility>

namespace backend {

// The result of `body()`, or `onFailure` when it throws anything.
template <typename Result, typename Body>
Result ExportBoundary(Result onFailure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace backend
