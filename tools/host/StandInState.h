// The stand-in host's one process-wide state and its lock.
#pragma once

#include "tools/host/CallLog.h"
#include "tools/host/Gates.h"
#include "tools/host/HostModel.h"
#include "tools/host/HostStandIn.h"

#include <map>
#include <mutex>
#include <string>

namespace standin {

struct StandInState {
  StandInState();

  // One lock for everything: each host call is short, never waits (unless a test holds
  // it at a gate) and never calls back into the system, so a single lock costs nothing that matters and keeps the call log
  // in the order in which the calls took effect.
  std::mutex mutex;
  HostModel model;
  CallLog log;
  // A call held at a gate waits on `mutex`, giving it up, before it is served.
  Gates gates;
  // The functions whose handles are spoiled as they are handed out (HandOutHostile).
  std::map<std::string, HostileHandle, std::less<>> hostileHandles;
};

// Made on first use and never destroyed: the system's detached worker threads may still
// call the host while the program's static objects are being torn down.
StandInState& State();

// Entry 18 of the interface table.
int32_t ApplicationKindEntry(uint32_t applicationReference, int32_t question, int32_t* kind,
                             void* unused);

}  // namespace standin
