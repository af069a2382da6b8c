// The stand-in host in its lean mode, for the benchmarks: the host functions
// exported from the program that links `ivinames_host_lean`, so that the system takes
// the program as the host and a forwarded call or a whole request costs the system's
// work plus as little host work as a sound host can do. The full stand-in
// (HostStandIn.h) takes a lock, records every call and keeps every handle, which
// outweighs the system's own work many times over; this one:
//  - makes handles from a bump arena and releases nothing (Rewind drops them all);
//  - keeps no call log, no failure rules and no gates, and takes no lock (one thread at
//    a time calls it);
//  - knows the control's attributes (a display filter and a type class, each when
//    given), an open-session list whose variants carry "n" and "orig" texts, and array
//    element slots whose set calls store just the name, the identifier and the glyph of
//    a row.
// A trace, when one is given, folds every call with its arguments into a digest, so
// that two runs can be shown to make the same host calls with the same arguments.
#pragma once

#include "hostbind/HostData.h"
#include "tools/host/HostScenario.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin::lean {

// MakeControlAttributes and SetOpenSessions (HostScenario.h) set the host up; the
// control's attributes stay for the program's life, and SetOpenSessions rewinds the
// arena to its start and marks it after the sessions, so that Rewind keeps them.

// Drops every handle and row variant made since the last SetOpenSessions.
void Rewind();
// The bytes the arena holds from the heap: it keeps what it took, however it rewinds.
size_t ArenaBytes();

// What a trace gathers while it is set: a digest of every call in order with its
// arguments (the values behind variant references, keys and texts included), the calls
// made, and the sizes asked of DSNewHandle in order.
struct CallTrace {
  uint64_t digest = 14695981039346656037u;
  uint64_t calls = 0;
  std::vector<size_t> newHandleSizes;
};
// Traces into `trace` from now on; null stops tracing.
void Trace(CallTrace* trace);

// One row of an array the system built, as the host holds it.
struct Row {
  bool hasName = false;
  std::string_view name;
  bool hasId = false;
  uint32_t id = 0;
  bool hasGlyph = false;
  uint32_t glyph = 0;
};
Row ReadRow(hostbind::HostHandle array, size_t row);

}  // namespace standin::lean
