// The VISA library's one resource manager, which the system's own VISA calls use (the
// VISA walk's name list lives on it; the request keeps it initialised) and which a
// release cleans up.
//
// Contract:
// - A use (Enter) is taken in constant time under a short lock, held across the calls,
//   and let go at its end. While a clean-up runs, Enter gives an empty use and the
//   system's caller makes no call: it never waits for the clean-up.
// - CleanUp never waits for a use: with no use held it runs the clean-up on the calling
//   thread and returns its status; otherwise the clean-up runs as the last use lets go,
//   on that thread, and CleanUp returns 0. Either way no clean-up runs while a call of
//   a use is in progress.
// - A use begun before a clean-up was asked for is stale from then on: the walk stops
//   (closing its list first, while the manager still stands).
//
// A program's own VISA calls (the IviIni_ exports) are uses too, for the length of one
// call; one that comes while a clean-up runs goes ahead all the same (the exports
// forward to the library unchanged and never wait), and a clean-up asked for after it
// waits for its end.
//
// Shared value: a `ResourceManager`'s state (`users_`, `cleaningUp_`,
//     `cleanUpPending_`, `generation_`)
//   Read by: `Enter`, a use's end, `CleanUp`, `Use::Stale`
//   Changed by: the same, under `lock_`
//   Safe because: all decisions are made under `lock_`, which no back-end call is made
//     under; the clean-up is claimed (`cleaningUp_`) under the lock before it runs, so
//     no system use begins during it, and one clean-up runs at a time; a clean-up asked
//     for while any use is held is left to the last use's end
#pragma once

#include "platform/Mutex.h"

#include <cstdint>
#include <utility>

namespace backend {

class ResourceManager {
 public:
  // Runs the library's clean-up and returns its status.
  using CleanUpFunction = int32_t (*)();
  explicit ResourceManager(CleanUpFunction cleanUp) : cleanUp_(cleanUp) {}
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  class Use {
   public:
    Use() = default;
    Use(Use&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), generation_(other.generation_) {}
    Use& operator=(Use&&) = delete;
    ~Use() {
      if (owner_ != nullptr) owner_->Leave();
    }
    explicit operator bool() const { return owner_ != nullptr; }
    // A clean-up has been asked for since this use began.
    bool Stale() const { return owner_ == nullptr || owner_->Generation() != generation_; }

   private:
    friend class ResourceManager;
    Use(ResourceManager* owner, uint64_t generation) : owner_(owner), generation_(generation) {}
    ResourceManager* owner_ = nullptr;
    uint64_t generation_ = 0;
  };

  Use Enter() EXCLUDES(lock_);
  // A use that begins even while a clean-up runs (which it cannot stop), so that a
  // clean-up asked for later is left to its end: a program's own call, which goes ahead
  // whatever the system does.
  Use EnterEvenWhileCleaningUp() EXCLUDES(lock_);
  // The clean-up's status when it ran at once; 0 when it is left to the last use.
  int32_t CleanUp() EXCLUDES(lock_);

 private:
  Use Admit(bool evenWhileCleaningUp) EXCLUDES(lock_);
  void Leave() noexcept EXCLUDES(lock_);
  uint64_t Generation() const EXCLUDES(lock_);
  // Runs the clean-up claimed by the caller, and each one asked for meanwhile.
  int32_t RunCleanUps() EXCLUDES(lock_);

  const CleanUpFunction cleanUp_;
  mutable platform::Mutex lock_;
  int users_ GUARDED_BY(lock_) = 0;
  bool cleaningUp_ GUARDED_BY(lock_) = false;
  bool cleanUpPending_ GUARDED_BY(lock_) = false;
  uint64_t generation_ GUARDED_BY(lock_) = 0;
};

}  // namespace backend
