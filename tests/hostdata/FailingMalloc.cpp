#include "FailingMalloc.h"

#include <atomic>

extern "C" void* __real_malloc(size_t size);

namespace {
// Atomic: the armed size may be taken on any thread that allocates; 0 is "not armed".
std::atomic<size_t> gFailingSize{0};
}  // namespace

void FailNextMallocOfSize(size_t size) { gFailingSize.store(size); }

extern "C" void* __wrap_malloc(size_t size) {
  size_t armed = size;
  if (size != 0 && gFailingSize.compare_exchange_strong(armed, 0)) return nullptr;
  return __real_malloc(size);
}
