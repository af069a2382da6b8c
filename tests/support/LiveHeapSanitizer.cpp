// LiveHeap.h in the native builds: the sanitizer's allocator knows the bytes in use.
#include "tests/support/LiveHeap.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define IVINAMES_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IVINAMES_SANITIZER_ALLOCATOR 1
#endif

#if defined(IVINAMES_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace testing_support {

int64_t LiveHeapBytes() {
#if defined(IVINAMES_SANITIZER_ALLOCATOR)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return 0;
#endif
}

}  // namespace testing_support
