// The allocation wrappers behind LiveHeap.h: the linker's --wrap sends the program's
// calls of malloc, calloc, realloc and free here. A block's size is the one the runtime
// gives it (_msize), so that a free subtracts exactly what its allocation added.
#include "tests/support/LiveHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
}

namespace {
// Relaxed: a lone counter that no other memory depends on.
std::atomic<int64_t> gLiveBytes{0};

void Count(void* block, int sign) {
  if (block != nullptr) {
    gLiveBytes.fetch_add(sign * static_cast<int64_t>(_msize(block)), std::memory_order_relaxed);
  }
}
}  // namespace

namespace testing_support {
int64_t LiveHeapBytes() { return gLiveBytes.load(std::memory_order_relaxed); }
}  // namespace testing_support

extern "C" {

void* __wrap_malloc(size_t size) {
  void* block = __real_malloc(size);
  Count(block, 1);
  return block;
}

void* __wrap_calloc(size_t count, size_t size) {
  void* block = __real_calloc(count, size);
  Count(block, 1);
  return block;
}

void* __wrap_realloc(void* block, size_t size) {
  const int64_t before = block != nullptr ? static_cast<int64_t>(_msize(block)) : 0;
  void* moved = __real_realloc(block, size);
  // A null answer with a nonzero size leaves the block as it was; with size 0 it is freed.
  if (moved != nullptr || size == 0) gLiveBytes.fetch_sub(before, std::memory_order_relaxed);
  Count(moved, 1);
  return moved;
}

void __wrap_free(void* block) {
  Count(block, -1);
  __real_free(block);
}

}  // extern "C"
