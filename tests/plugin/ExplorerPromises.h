// What the system promises about the device session and the device list once all is
// quiet, as a small model fed with the events of a sequence and what the driver saw
// around each: the session open, closed or replaced; a device walk running, stopped and
// wanted; a device change seen, taken by an open, or kept for the control.
//
// The rules, from the request's, the refreshes' and the release's contracts:
// - A release or a store's close lets the session go. Nothing opens one again until a
//   call that binds the device library opens one (a device read, a store's open), or a
//   device walk runs: a walk that was running then, or had stopped and was wanted, runs
//   again at the next request and opens one itself. A device count with no session
//   open does nothing.
// - A device change is read by the control once all is quiet (a device refresh at the
//   next mode-0 request past the 20 seconds, or a wanted walk), also when a program's
//   device count replaced the session and so took the change from the library, unless
//   the session's going left none to read through, or a binding call opened a fresh
//   session after the change: that session's view reads as current, and nothing tells
//   the control of the change.
// - A walk stops (and is wanted) only when what it reads through goes: the device walk
//   after a release, a store's close or a device count that found a session open (one
//   that found none is no close), the VISA walk after a release.
// The logical names, the VISA names and the open sessions always show as the lab holds
// them once all is quiet; the explorer checks those without the model.
#pragma once

#include <string>
#include <vector>

namespace explorer {

// What the driver saw of the system just before or after an event.
struct Seen {
  bool walkRunning = false;    // the device refresh's task is busy
  bool walkWanted = false;     // it stopped because its session went and is wanted
  bool visaRunning = false;    // the same of the VISA refresh
  bool visaWanted = false;
  bool sessionOpen = false;    // the process holds a session
  bool bindingOpened = false;  // the event's own call opened a session (after only)
};

class Promises {
 public:
  void DeviceChange();
  // A release or a program's close of its store.
  void SessionLetGo(const Seen& before);
  void Release(const Seen& before);
  // A program's device count.
  void DeviceCount(const Seen& before);
  // A device read or a program's open of a store.
  void BindingCall(const Seen& after);
  // Every event ends with this; it names a walk that stopped with nothing to stop it.
  void After(const Seen& before, const Seen& after, std::vector<std::string>* broken);

  // Whether a session must be open once all is quiet (else none may be).
  bool SessionExpected() const { return sessionExpected_; }
  // Whether the device list may still show the devices from before a change.
  bool DevicesMayBeOld() const { return changeTakenByBinding_ || !sessionExpected_; }

 private:
  bool sessionExpected_ = true;
  bool deviceChanged_ = false;
  bool changeTakenByBinding_ = false;
  // Something took what the running walk reads through.
  bool walkDisturbed_ = false;
  bool visaDisturbed_ = false;
};

}  // namespace explorer
