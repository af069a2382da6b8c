#include "backend/ResourceManager.h"

namespace backend {

ResourceManager::Use ResourceManager::Enter() { return Admit(false); }

ResourceManager::Use ResourceManager::EnterEvenWhileCleaningUp() { return Admit(true); }

ResourceManager::Use ResourceManager::Admit(bool evenWhileCleaningUp) {
  platform::MutexLock hold(lock_);
  if (cleaningUp_ && !evenWhileCleaningUp) return Use();
  ++users_;
  return Use(this, generation_);
}

int32_t ResourceManager::CleanUp() {
  {
    platform::MutexLock hold(lock_);
    ++generation_;
    if (users_ > 0 || cleaningUp_) {
      // The last use, or the clean-up under way, runs it.
      cleanUpPending_ = true;
      return 0;
    }
    cleaningUp_ = true;
  }
  return RunCleanUps();
}

void ResourceManager::Leave() noexcept {
  // A use ends in a destructor: whatever fails here (a lock, a clean-up that throws)
  // must not end the process.
  try {
    {
      platform::MutexLock hold(lock_);
      --users_;
      // A clean-up under way runs the one asked for meanwhile itself.
      if (users_ > 0 || !cleanUpPending_ || cleaningUp_) return;
      cleanUpPending_ = false;
      cleaningUp_ = true;
    }
    RunCleanUps();  // nobody is told its status
  } catch (...) {
  }
}

int32_t ResourceManager::RunCleanUps() {
  int32_t status = 0;
  for (;;) {
    try {
      status = cleanUp_();
    } catch (...) {
      // The clean-up did not run through; the next one is not kept from running.
      platform::MutexLock hold(lock_);
      cleaningUp_ = false;
      throw;
    }
    platform::MutexLock hold(lock_);
    // One more asked for meanwhile runs now, unless a use began meanwhile (a program's
    // call): then it is left to that use's end.
    if (!cleanUpPending_ || users_ > 0) {
      cleaningUp_ = false;
      return status;
    }
    cleanUpPending_ = false;
  }
}

uint64_t ResourceManager::Generation() const {
  platform::MutexLock hold(lock_);
  return generation_;
}

}  // namespace backend
