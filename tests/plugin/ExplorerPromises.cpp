#include "tests/plugin/ExplorerPromises.h"

namespace explorer {

void Promises::DeviceChange() {
  deviceChanged_ = true;
  changeTakenByBinding_ = false;
}

void Promises::SessionLetGo(const Seen& before) {
  // A walk under way, or one wanted, runs (again) and opens a session of its own.
  sessionExpected_ = before.walkRunning || before.walkWanted;
}

void Promises::BindingCall(const Seen& after) {
  if (!after.bindingOpened) return;
  sessionExpected_ = true;
  if (deviceChanged_) changeTakenByBinding_ = true;
}

void Promises::After(const Seen& after) {
  if (after.walkRunning || after.walkWanted) sessionExpected_ = true;
}

}  // namespace explorer
