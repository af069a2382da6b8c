// A back-end handle that the whole process shares (the system's configuration handle,
// the one modular-instrument session): held by the process while it is current, and by
// each user for the length of its calls.
//
// Contract:
// - Take() gives a Lease on the current handle (an empty one when there is none) in
//   constant time, under a short lock. The user calls the back-end with no lock held,
//   through lease.value(), for as long as it holds the lease.
// - Close() and Replace() drop the process's hold at once and never wait for a user:
//   the back-end close runs when the last holder lets go, on that holder's thread, and
//   never while a call through the handle is in progress. When nobody else holds the
//   handle, Close() closes it on the calling thread and reports the close's status; a
//   close that fails then leaves the handle current, as it was (a handle that another
//   thread made current meanwhile is let go instead). A close that finds nothing open
//   may be asked to have no effect at all (Close's `none`).
// - A lease outlives any change: a user whose handle was closed or replaced meanwhile
//   still calls through an open handle, and IsCurrent() tells it that the process has
//   let go, so that a long walk can stop.
// - Nothing is closed when the process ends: only Close() and Replace() close.
//
// Shared value: a `SharedHandle`'s current holder (`current_`)
//   Read by: `Take`, `IsOpen`, `Peek`, `Lease::IsCurrent`
//   Changed by: `PublishIfNone`, `Replace`, `Close`
//   Safe because: it is read and swapped under `lock_`, which no back-end call is made
//     under; a user holds the holder it took, whatever becomes current
//
// Shared value: a holder's users and retired mark (one atomic word)
//   Read by: the last user to let go, `Close`, `Replace`
//   Changed by: `Take` (one more user, under `lock_`), a lease's end (one fewer),
//     `Close` and `Replace` (retired; a close that failed at once and keeps the handle
//     clears the mark before it is current again)
//   Safe because: one word, changed only by read-modify-write: exactly one of "the last
//     user lets go of a retired handle" and "the handle is retired with no user"
//     happens, and that one closes it
#pragma once

#include "platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace backend {

// What Close() did.
enum class CloseOutcome {
  None,      // nothing was open
  Closed,    // closed on this thread; `status` is the close's
  Deferred,  // in use: the last user closes it as it lets go
  Failed,    // the close failed (`status`); see WhenCloseFails
};
struct CloseResult {
  CloseOutcome outcome = CloseOutcome::None;
  int32_t status = 0;
  uint64_t closes = 0;  // Closes() as this close left it
};

template <typename Value>
class SharedHandle {
 public:
  // Closes one handle in the back-end library and returns the library's status.
  using CloseFunction = int32_t (*)(Value);

  explicit SharedHandle(CloseFunction close) : close_(close) {}
  SharedHandle(const SharedHandle&) = delete;
  SharedHandle& operator=(const SharedHandle&) = delete;

 private:
  struct Holder {
    Holder(Value v, CloseFunction c) : value(v), close(c) {}
    const Value value;
    const CloseFunction close;
    // Twice the number of leases out, plus 1 once the process has let go.
    std::atomic<uint32_t> word{0};
  };
  static constexpr uint32_t kRetired = 1;
  static constexpr uint32_t kUser = 2;

 public:
  // One user's hold on a handle; move-only. Letting go of the last hold on a handle that
  // the process has let go of closes it.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept
        : owner_(other.owner_), holder_(std::move(other.holder_)) {}
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        LetGo();
        owner_ = other.owner_;
        holder_ = std::move(other.holder_);
      }
      return *this;
    }
    ~Lease() { LetGo(); }

    explicit operator bool() const { return holder_ != nullptr; }
    // The handle, or the empty value when the lease holds none.
    Value value() const { return holder_ ? holder_->value : Value{}; }
    // Whether the process still holds this very handle.
    bool IsCurrent() const { return holder_ && owner_->IsCurrentHolder(holder_.get()); }

   private:
    friend class SharedHandle;
    Lease(const SharedHandle* owner, std::shared_ptr<Holder> holder)
        : owner_(owner), holder_(std::move(holder)) {}

    void LetGo() noexcept {
      if (!holder_) return;
      // acq_rel: this user's calls come before the close that another user or the
      // process may run next.
      if (holder_->word.fetch_sub(kUser, std::memory_order_acq_rel) == (kUser | kRetired)) {
        // Nobody is told its status; a lease ends in a destructor, so a close that
        // throws must not end the process.
        try {
          holder_->close(holder_->value);
        } catch (...) {
        }
      }
      holder_.reset();
    }

    const SharedHandle* owner_ = nullptr;
    std::shared_ptr<Holder> holder_;
  };

  // A hold on the current handle; empty when none is open.
  Lease Take() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    if (!current_) return Lease();
    // Under the lock, so that a Close() that comes next sees this user.
    current_->word.fetch_add(kUser, std::memory_order_relaxed);
    return Lease(this, current_);
  }

  bool IsOpen() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return current_ != nullptr;
  }
  // The current handle, for reports; using it needs a lease.
  Value Peek() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return current_ ? current_->value : Value{};
  }

  // Makes `fresh` (a handle nobody else holds) current when none is, and returns a
  // lease on whichever handle is current then; a `fresh` that came too late is closed.
  Lease PublishIfNone(Value fresh) EXCLUDES(lock_) {
    std::shared_ptr<Holder> made = MakeHolder(fresh);
    bool tooLate = false;
    Lease lease;
    {
      platform::MutexLock hold(lock_);
      if (current_) {
        tooLate = true;
      } else {
        current_ = made;
      }
      current_->word.fetch_add(kUser, std::memory_order_relaxed);
      lease = Lease(this, current_);
    }
    // Another thread opened one first; this one was never seen by anyone.
    if (tooLate) close_(fresh);
    return lease;
  }

  // Makes `fresh` current and lets go of the handle that was, which closes as Close()
  // says (its status is not reported), and returns a lease on `fresh`; unless another
  // Close() has run since the one whose CloseResult::closes is `since` (a release that
  // came while `fresh` was being opened must not be outlived by it): then `fresh` is
  // closed and the lease is empty.
  Lease Replace(Value fresh, uint64_t since) EXCLUDES(lock_) {
    std::shared_ptr<Holder> made = MakeHolder(fresh);
    std::shared_ptr<Holder> previous;
    Lease lease;
    bool closedSince = false;
    {
      platform::MutexLock hold(lock_);
      if (closes_ != since) {
        closedSince = true;
      } else {
        previous = std::exchange(current_, made);
        current_->word.fetch_add(kUser, std::memory_order_relaxed);
        lease = Lease(this, current_);
      }
    }
    if (closedSince) {
      close_(fresh);  // never seen by anyone
    } else if (previous) {
      Retire(previous);
    }
    return lease;
  }

  // Lets go of the current handle; see CloseOutcome. When the close runs at once and
  // fails, the handle stays current if `failed` is Keep, and is forgotten (left to the
  // library) if it is Forget. A close that finds nothing open counts as a close for a
  // Replace() under way (`since`) when `none` is Counts, and has no effect at all when it
  // is NoEffect.
  enum class WhenCloseFails { Keep, Forget };
  enum class WhenNoneOpen { Counts, NoEffect };
  CloseResult Close(WhenCloseFails failed, WhenNoneOpen none = WhenNoneOpen::Counts)
      EXCLUDES(lock_) {
    std::shared_ptr<Holder> previous;
    uint64_t closes = 0;
    {
      platform::MutexLock hold(lock_);
      if (!current_ && none == WhenNoneOpen::NoEffect) return {CloseOutcome::None, 0, closes_};
      closes = ++closes_;
      previous = std::move(current_);
    }
    if (!previous) return {CloseOutcome::None, 0, closes};
    CloseResult result = Retire(previous);
    result.closes = closes;
    if (result.outcome == CloseOutcome::Failed && failed == WhenCloseFails::Keep) {
      // Nobody held it (the close ran at once) and nobody could take it since, so no
      // user can see the mark go.
      previous->word.fetch_and(~kRetired, std::memory_order_acq_rel);
      std::shared_ptr<Holder> meanwhile;
      {
        platform::MutexLock hold(lock_);
        meanwhile = std::exchange(current_, std::move(previous));
      }
      // The one that failed to close stays, as if nothing had happened. One made current
      // while it was being closed (an open that found none) gives way to it, rather than
      // the failed one be dropped and left open for good: it closes now, or as its last
      // user lets go.
      if (meanwhile) Retire(meanwhile);
    }
    return result;
  }

 private:
  std::shared_ptr<Holder> MakeHolder(Value fresh) {
    try {
      return std::make_shared<Holder>(fresh, close_);
    } catch (...) {
      close_(fresh);  // a handle nobody can hold would stay open for good
      throw;
    }
  }

  // The process lets go of `holder`: it closes now when nobody holds it, else when the
  // last user lets go.
  static CloseResult Retire(const std::shared_ptr<Holder>& holder) {
    if (holder->word.fetch_or(kRetired, std::memory_order_acq_rel) >= kUser) {
      return {CloseOutcome::Deferred, 0};
    }
    const int32_t status = holder->close(holder->value);
    return {status == 0 ? CloseOutcome::Closed : CloseOutcome::Failed, status};
  }

  bool IsCurrentHolder(const Holder* holder) const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return current_.get() == holder;
  }

  const CloseFunction close_;
  mutable platform::Mutex lock_;
  std::shared_ptr<Holder> current_ GUARDED_BY(lock_);
  uint64_t closes_ GUARDED_BY(lock_) = 0;
};

}  // namespace backend
