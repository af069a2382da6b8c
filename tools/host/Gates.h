// Gates of the stand-ins, at which a test parks the threads that call a chosen function.
//
// While a function's gate is closed, every call of it waits in Pass until the gate is
// opened again; WaitUntilHeld lets the test wait until a number of calls are waiting.
// Shared by the stand-in host and the back-end stand-ins' hub. Every member takes the
// owner's lock, held by the caller as `hold`, and waits on it, so a waiting call gives
// the lock up and the owner's other calls go on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace standin {

class Gates {
 public:
  void Close(std::string_view function) { gates_[std::string(function)].closed = true; }

  void Open(std::string_view function) {
    gates_[std::string(function)].closed = false;
    changed_.notify_all();
  }

  // Waits while the gate of `function` is closed.
  void Pass(std::string_view function, std::unique_lock<std::mutex>& hold) {
    const auto gate = gates_.find(function);
    if (gate == gates_.end() || !gate->second.closed) return;
    ++gate->second.waiting;
    changed_.notify_all();
    changed_.wait(hold, [&] { return !gate->second.closed; });
    --gate->second.waiting;
  }

  // True once `calls` calls wait at the gate of `function`; false after `timeout`.
  bool WaitUntilHeld(std::string_view function, int calls, std::chrono::milliseconds timeout,
                     std::unique_lock<std::mutex>& hold) {
    Gate& gate = gates_[std::string(function)];
    return changed_.wait_for(hold, timeout, [&] { return gate.waiting >= calls; });
  }

  int Held(std::string_view function) const {
    const auto gate = gates_.find(function);
    return gate == gates_.end() ? 0 : gate->second.waiting;
  }

 private:
  struct Gate {
    bool closed = false;
    int waiting = 0;
  };

  // Map nodes stay put, so a waiting call keeps its gate while others are added.
  std::map<std::string, Gate, std::less<>> gates_;
  std::condition_variable changed_;
};

}  // namespace standin
