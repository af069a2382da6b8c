// Runs a call on a thread of its own and waits for it only so long: for a call that must
// return within a bound, and that on a fault would not return at all (a read of 2^31
// names, a file that never answers). The result, or none when the call had not returned
// in time; its thread is then left to the end of the process.
//
// The thread is started as the system starts its own workers (platform/Platform.h):
// under Wine, short-lived threads of the C++ library's own, started and ended by the
// hundred beside the system's, now and then never run or never end.
#pragma once

#include "platform/Platform.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace testing_support {

template <typename Result>
std::optional<Result> WithinBound(std::chrono::milliseconds bound, std::function<Result()> call) {
  struct Shared {
    std::function<Result()> call;
    std::mutex lock;
    std::condition_variable done;
    std::optional<Result> result;
  };
  // Shared by this thread and the call's: whichever lets go last frees it.
  using Handed = std::shared_ptr<Shared>;
  auto shared = std::make_shared<Shared>();
  shared->call = std::move(call);
  auto handed = std::make_unique<Handed>(shared);
  const auto run = [](void* context) -> int32_t {
    const std::unique_ptr<Handed> mine(static_cast<Handed*>(context));
    Shared& state = **mine;
    Result result = state.call();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.result = std::move(result);
    state.done.notify_all();
    return 0;
  };
  if (!platform::StartDetachedThread(run, handed.get())) return std::nullopt;
  handed.release();  // the call's thread owns it now
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->done.wait_for(hold, bound, [&] { return shared->result.has_value(); });
  return shared->result;
}

}  // namespace testing_support
