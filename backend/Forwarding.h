// How an export hands a call to the back-end library of the same name: bind the library,
// then call its entry point with the export's own arguments, each at its full width.
#pragma once

#include <cstdint>

#include "backend/EntryPoints.h"
#include "backend/ExportBoundary.h"

#include <utility>

namespace backend {

// The body of a query export: a failure inside it (a lock that cannot be taken, memory
// that ran out) reads like a library that cannot be bound, -1.
template <typename Body>
int32_t QueryBoundary(Body&& body) noexcept {
  return ExportBoundary(int32_t{-1}, std::forward<Body>(body));
}

// The binder's status (-1) when the library cannot be bound; otherwise the entry
// point's result, unchanged.
template <typename EntryPoints, typename Function, typename... Arguments>
int32_t BindAndForward(int32_t (*bind)(), const EntryPoints& entries,
                       const EntryPoint<Function> EntryPoints::*entryPoint,
                       Arguments... arguments) noexcept {
  return QueryBoundary([&] {
    if (const int32_t status = bind(); status != 0) return status;
    // A bound library has all its entry points; the test only guards against null.
    const Function function = (entries.*entryPoint).Get();
    return function != nullptr ? function(arguments...) : -1;
  });
}

}  // namespace backend
