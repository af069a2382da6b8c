// Counting of the program's heap allocations over a stretch of work, by replacing the
// global operator new and operator delete of the program that links
// AllocationCount.cpp (every other form of new and delete ends in these two). While no
// count runs, an allocation costs one relaxed load more than malloc itself.
//
// Only operator new is seen: memory that the system takes with malloc (the texts it
// copies out of host handles) and the host's own handles are not counted.
#pragma once

#include <cstdint>

namespace bench {

struct AllocationCount {
  uint64_t allocations = 0;  // calls of operator new
  uint64_t bytes = 0;        // bytes asked for by those calls
  // The most that was live at once beyond what was live at the start (as the allocator
  // sizes the blocks); what the work held at its peak.
  int64_t peakBytes = 0;
};

// Counts from now, on every thread, until StopCounting.
void StartCounting();
AllocationCount StopCounting();

}  // namespace bench
