#include "catalogue/RememberedSessions.h"

#include "platform/Mutex.h"

#include <utility>

namespace catalogue {
namespace {

// One lock for the three kinds of session together, so that a reader never sees the classed
// sessions of one answer beside the resource sessions of another; it guards only the
// copy or swap of the pointer, never a host call. This toolchain's mutex cannot be
// constant-initialised, so the pair is made at first use (safely against concurrent
// first use); it goes when the system is unloaded.
class RememberedAnswer {
 public:
  std::shared_ptr<const SortedSessions> Get() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return sessions_;
  }
  void Set(std::shared_ptr<const SortedSessions> sessions, uint64_t asked) EXCLUDES(lock_) {
    {
      platform::MutexLock hold(lock_);
      // An answer to a query that began before the remembered one's is older than it.
      if (asked < asked_) return;
      asked_ = asked;
      sessions_.swap(sessions);
    }
    // `sessions` now holds the old answer, released here outside the lock.
  }
  uint64_t Ask() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return ++queries_;
  }

 private:
  mutable platform::Mutex lock_;
  std::shared_ptr<const SortedSessions> sessions_ GUARDED_BY(lock_);  // null until the first
  uint64_t asked_ GUARDED_BY(lock_) = 0;    // the remembered answer's query
  uint64_t queries_ GUARDED_BY(lock_) = 0;  // the host queries begun so far
};

RememberedAnswer& TheRemembered() {
  static RememberedAnswer remembered;
  return remembered;
}

}  // namespace

std::shared_ptr<const SortedSessions> Remembered() { return TheRemembered().Get(); }

uint64_t BeginQuery() { return TheRemembered().Ask(); }

void Remember(std::shared_ptr<const SortedSessions> sessions, uint64_t asked) {
  TheRemembered().Set(std::move(sessions), asked);
}

bool MadeFrom(const SortedSessions& sessions, const AnswerRead& answer,
              const Snapshot& snapshot) {
  return answer.readInFull && sessions.readInFull && sessions.AnswerText() == answer.texts &&
         snapshot.Is(sessions.sortedOn);
}

}  // namespace catalogue
