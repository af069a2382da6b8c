/*
 * Turns each event into flags about the session, the device change and the two walks; an event's
 * method must run before After, which judges a stopped walk by the disturbed marks set until then.
 */
#include "tests/plugin/ExplorerPromises.h"

namespace explorer {

void Promises::DeviceChange() {
  deviceChanged_ = true;
  // A new change counts as not taken, even if a binding call took an earlier one.
  changeTakenByBinding_ = false;
}

void Promises::SessionLetGo(const Seen& before) {
  // A walk under way, or one wanted, runs (again) and opens a session of its own.
  sessionExpected_ = before.walkRunning || before.walkWanted;
  if (before.walkRunning) walkDisturbed_ = true;
}

void Promises::Release(const Seen& before) {
  SessionLetGo(before);
  if (before.visaRunning) visaDisturbed_ = true;
}

void Promises::DeviceCount(const Seen& before) {
  if (before.walkRunning && before.sessionOpen) walkDisturbed_ = true;
}

void Promises::BindingCall(const Seen& after) {
  if (!after.bindingOpened) return;
  sessionExpected_ = true;
  if (deviceChanged_) changeTakenByBinding_ = true;
}

void Promises::After(const Seen& before, const Seen& after, std::vector<std::string>* broken) {
  // A walk that has just started gets a fresh mark, so what disturbed an earlier walk cannot
  // excuse this one's stop.
  if (!before.walkRunning && after.walkRunning) walkDisturbed_ = false;
  if (!before.visaRunning && after.visaRunning) visaDisturbed_ = false;
  if (before.walkRunning && !after.walkRunning && after.walkWanted && !walkDisturbed_) {
    broken->push_back("the device walk stopped though nothing took its session");
  }
  if (before.visaRunning && !after.visaRunning && after.visaWanted && !visaDisturbed_) {
    broken->push_back("the VISA walk stopped though nothing cleaned its manager up");
  }
  if (after.walkRunning || after.walkWanted) sessionExpected_ = true;
}

}  // namespace explorer
