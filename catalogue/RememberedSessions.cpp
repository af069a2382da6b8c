#include "catalogue/RememberedSessions.h"

#include "catalogue/PublishedList.h"
#include "platform/Mutex.h"

#include <utility>

namespace catalogue {
namespace {

// One lock for the three lists together, so that a reader never sees the classed
// sessions of one answer beside the resource sessions of another; it guards only the
// copy or swap of the pointer, never a host call. This toolchain's mutex cannot be
// constant-initialised, so the pair is made at first use (safely against concurrent
// first use); it goes when the system is unloaded.
class RememberedAnswer {
 public:
  std::shared_ptr<const SessionLists> Get() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return lists_;
  }
  void Set(std::shared_ptr<const SessionLists> lists) EXCLUDES(lock_) {
    {
      platform::MutexLock hold(lock_);
      lists_.swap(lists);
    }
    // `lists` now holds the old answer, released here outside the lock.
  }

 private:
  mutable platform::Mutex lock_;
  std::shared_ptr<const SessionLists> lists_ GUARDED_BY(lock_);  // null until the first
};

RememberedAnswer& TheRemembered() {
  static RememberedAnswer remembered;
  return remembered;
}

}  // namespace

std::shared_ptr<const SessionLists> Remembered() { return TheRemembered().Get(); }

void Remember(std::shared_ptr<const SessionLists> lists) { TheRemembered().Set(std::move(lists)); }

bool MadeFrom(const SessionLists& lists, const AnswerRead& answer, const SourceLists& sources) {
  return answer.whole && lists.whole && lists.Answer() == answer.texts && sources.Sorted(lists);
}

}  // namespace catalogue
