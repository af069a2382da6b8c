// The host side of the forwarding benchmarks. The program that links ForwardingHost.cpp
// exports a PStrCmp that does almost nothing (and the marker "AZNewHandle", as the
// stand-in host does), so the system finds the program as the host and the time of a
// forwarded call is the forwarding, not the host's work. The stand-in host is not used:
// it takes a lock and records every call, which would outweigh the forwarding many
// times over.
#pragma once

#include "hostbind/HostData.h"

namespace bench {

// Two short, different PStr of one length: the host compares all their bytes.
extern const hostbind::PStr kForwardLeft;
extern const hostbind::PStr kForwardRight;

// The host's PStrCmp, taken from the program's exports once: the direct call.
PStrCmpFunction DirectPStrCmp();

}  // namespace bench
