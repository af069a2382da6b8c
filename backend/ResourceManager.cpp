#include "backend/ResourceManager.h"

namespace backend {

ResourceManager::Use ResourceManager::Enter() {
  platform::MutexLock hold(lock_);
  if (cleaningUp_) return Use();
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

void ResourceManager::Leave() {
  {
    platform::MutexLock hold(lock_);
    --users_;
    if (users_ > 0 || !cleanUpPending_) return;
    cleanUpPending_ = false;
    cleaningUp_ = true;
  }
  RunCleanUps();  // nobody is told its status
}

int32_t ResourceManager::RunCleanUps() {
  int32_t status = 0;
  for (;;) {
    status = cleanUp_();
    platform::MutexLock hold(lock_);
    if (!cleanUpPending_) {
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
