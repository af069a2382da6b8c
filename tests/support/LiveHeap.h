// Bytes of the C heap in use: everything allocated with malloc, calloc or realloc (and
// so with operator new, which uses them) and not yet freed. In the Windows build they
// are counted by wrappers around those functions at link time (LiveHeap.cpp), and what
// the C runtime allocates for itself, such as the data of a new thread, is not counted,
// so the figure moves only with the program's own blocks. In the native builds the
// sanitizer's allocator counts them (LiveHeapSanitizer.cpp; 0 in a build without one).
// Link the target `ivinames_live_heap`.
#pragma once

#include <cstdint>

namespace testing_support {

int64_t LiveHeapBytes();

}  // namespace testing_support
