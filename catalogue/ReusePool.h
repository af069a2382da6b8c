// Working memory that requests lease and give back, so that a list grown to the size of
// a large catalogue serves the next request instead of being fresh memory, faulted in
// page by page, every time the host asks. A thread-local value would do the same, but
// in a DLL it can keep the DLL from ever being unloaded.
//
// Any thread may lease; the pool's lock is held only while a value is taken or given
// back, never across a host or back-end call. At most kKept values are kept. A value is
// cleared (T::clear(), which keeps its room) before it is kept, so every lease starts
// empty: nothing of an earlier request, which may point into lists freed since, is ever
// seen again.
#pragma once

#include "platform/Mutex.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace catalogue {

template <typename T>
class ReusePool {
 public:
  static constexpr size_t kKept = 4;

  class Lease {
   public:
    explicit Lease(ReusePool& pool) : pool_(pool), value_(pool.Take()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.GiveBack(std::move(value_)); }

    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    ReusePool& pool_;
    T value_;
  };

 private:
  T Take() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    if (kept_.empty()) return T{};
    T value = std::move(kept_.back());
    kept_.pop_back();
    return value;
  }
  void GiveBack(T value) noexcept EXCLUDES(lock_) {
    value.clear();
    try {
      platform::MutexLock hold(lock_);
      if (kept_.size() < kKept) kept_.push_back(std::move(value));
    } catch (...) {
      // Not kept: it is freed here, as it would have been without the pool.
    }
  }

  platform::Mutex lock_;
  std::vector<T> kept_ GUARDED_BY(lock_);
};

}  // namespace catalogue
