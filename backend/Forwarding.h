// How an export hands a call to the back-end library of the same name: bind the library,
// then call its entry point with the export's own arguments, each at its full width.
#pragma once

#include <atomic>
#include <cstdint>

#include "backend/BackendState.h"

namespace backend {

// The binder's status (-1) when the library cannot be bound; otherwise the entry
// point's result, unchanged.
template <typename EntryPoints, typename Function, typename... Arguments>
int32_t BindAndForward(int32_t (*bind)(), EntryPoints& entries,
                       std::atomic<Function> EntryPoints::*entryPoint,
                       Arguments... arguments) {
  if (const int32_t status = bind(); status != 0) return status;
  // A bound library has all its entry points; the test only guards against calling null.
  const Function function = (entries.*entryPoint).load(std::memory_order_acquire);
  return function != nullptr ? function(arguments...) : -1;
}

}  // namespace backend
