// The system's locks, annotated so that clang's thread-safety analysis checks who may
// touch what (the native clang builds compile with -Wthread-safety as an error; GCC,
// which builds the shipped DLL, does not know the attributes and sees nothing).
//
// A field written `T value GUARDED_BY(lock_);` may only be read or written while
// `lock_` is held, and a function marked `REQUIRES(lock_)` only called so. Every lock
// here is held for a few instructions at a time: never across a call into a back-end
// library or the host, so that no thread waits for another thread's back-end call.
//
// Mutex: a plain lock. MutexLock: holds one for a scope.
#pragma once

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
#define TRY_ACQUIRE(...) IVINAMES_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS IVINAMES_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  // Takes the lock only when nobody holds it; true when it did.
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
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

using MutexLock = ScopedHold<Mutex>;

}  // namespace platform
