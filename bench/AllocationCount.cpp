// The program's global operator new and delete, on malloc, counting while asked to.
// This file is the allocator itself, so it is the one place that calls malloc and free
// for C++ objects.
#include "bench/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#define IVINAMES_BLOCK_SIZE(block) _msize(block)
#else
#include <malloc.h>
#define IVINAMES_BLOCK_SIZE(block) malloc_usable_size(block)
#endif

namespace {

// relaxed throughout: the counts are read only after the counted work has finished on
// the thread that reads them.
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gBytes{0};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void NoteAllocation(void* block, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  const int64_t live =
      gLive.fetch_add(static_cast<int64_t>(IVINAMES_BLOCK_SIZE(block)),
                      std::memory_order_relaxed) +
      static_cast<int64_t>(IVINAMES_BLOCK_SIZE(block));
  int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  if (gCounting.load(std::memory_order_relaxed)) NoteAllocation(block, size);
  return block;
}

void operator delete(void* block) noexcept {
  if (block != nullptr && gCounting.load(std::memory_order_relaxed)) {
    gLive.fetch_sub(static_cast<int64_t>(IVINAMES_BLOCK_SIZE(block)), std::memory_order_relaxed);
  }
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace bench {

void StartCounting() {
  gAllocations.store(0, std::memory_order_relaxed);
  gBytes.store(0, std::memory_order_relaxed);
  gLive.store(0, std::memory_order_relaxed);
  gPeak.store(0, std::memory_order_relaxed);
  gCounting.store(true, std::memory_order_relaxed);
}

AllocationCount StopCounting() {
  gCounting.store(false, std::memory_order_relaxed);
  return {gAllocations.load(std::memory_order_relaxed), gBytes.load(std::memory_order_relaxed),
          gPeak.load(std::memory_order_relaxed)};
}

}  // namespace bench
