// Lets every waiting thread go at once, for tests that make threads race.
//
// Not std::latch: its wait, without a native futex on this platform, can miss the
// wake-up and never return (seen under load).
#pragma once

#include <condition_variable>
#include <mutex>

namespace testing_support {

class StartLine {
 public:
  void Open() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    opened_.wait(hold, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace testing_support
