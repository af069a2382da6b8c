// The threads of this process as the kernel lists them (Linux): a thread is listed until
// it has wholly ended, its per-thread state freed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace testing_threads {

inline size_t ThreadCount() {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/task", error), end;
       !error && entry != end; entry.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace testing_threads
