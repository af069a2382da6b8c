// The system's locks, annotated so that clang's thread-safety analysis checks who may
// touch what (the native clang builds compile with -Wthread-safety as an error; GCC,
// which builds the shipped DLL, does not know the attributes and sees nothing).
//
// A field written `T value GUARDED_BY(lock_);` may only be read or written while
// `lock_` is held, and a function marked `REQUIRES(lock_)` only called so. Every lock
// here is held for a few instructions at a time: never across a call into a back-end
// library or the host, so that no thread waits for another thread's back-end call.
//
// Mutex: a plain lock. MutexLock: holds one for a scope. TurnLock: a lock that is
// granted in the order it was asked for, for the one lock that is held across back-end
// calls (the rebuild of the logical names), so that no waiter is passed over again and
// again by a thread that takes it back at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#if defined(__clang__)
#define IVINAMES_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define IVINAMES_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) IVINAMES_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY IVINAMES_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) IVINAMES_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) IVINAMES_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) IVINAMES_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) IVINAMES_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) IVINAMES_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) IVINAMES_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS IVINAMES_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class TurnLock;
  std::mutex mutex_;
};

// Holds a lock for its scope.
template <typename Lock>
class SCOPED_CAPABILITY ScopedHold {
 public:
  explicit ScopedHold(Lock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~ScopedHold() RELEASE() { lock_.unlock(); }
  ScopedHold(const ScopedHold&) = delete;
  ScopedHold& operator=(const ScopedHold&) = delete;

 private:
  Lock& lock_;
};

// First come, first served: each taker draws a ticket and waits for its turn.
class CAPABILITY("mutex") TurnLock {
 public:
  TurnLock() = default;
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

  void lock() ACQUIRE() {
    std::unique_lock<std::mutex> hold(guard_.mutex_);
    const uint64_t ticket = nextTicket_++;
    turnChanged_.wait(hold, [&] { return serving_ == ticket; });
  }
  void unlock() RELEASE() {
    {
      const std::lock_guard<std::mutex> hold(guard_.mutex_);
      ++serving_;
    }
    turnChanged_.notify_all();
  }

 private:
  Mutex guard_;
  std::condition_variable turnChanged_;
  uint64_t nextTicket_ = 0;  // under guard_
  uint64_t serving_ = 0;     // under guard_
};

using MutexLock = ScopedHold<Mutex>;

}  // namespace platform
