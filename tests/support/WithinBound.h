// Runs a call on a thread of its own and waits for it only so long: for a call that must
// return within a bound, and that on a fault would not return at all (a read of 2^31
// names, a file that never answers). The result, or none when the call had not returned
// in time; its thread is then left to the end of the process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace testing_support {

template <typename Result>
std::optional<Result> WithinBound(std::chrono::milliseconds bound, std::function<Result()> call) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    std::optional<Result> result;
  };
  const auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    Result result = call();
    const std::lock_guard<std::mutex> hold(shared->lock);
    shared->result = std::move(result);
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->done.wait_for(hold, bound, [&] { return shared->result.has_value(); });
  return shared->result;
}

}  // namespace testing_support
