// The floor of a name-list request: the host calls that one request makes, with the
// same arguments in the same order, and nothing else. Taken from a request's own answer
// on the minimal host (the rows it wrote, and the scratch sizes it asked for), the floor
// then makes those calls in a plain loop, either through the system's forwarding
// entries (hostbind/HostFunctions.h), as the request does, or straight to the host's
// exports. The request's time over the forwarded floor's is the request's own work
// beyond the calls it must make; the forwarded floor over the direct one is what the
// forwarding adds at the request's scale.
//
// The shape is that of a request in mode 2: the control type check, the control's
// filters read once, the open-session query and the reading of each session, then the
// array and its rows, written by two row writers (the names, then the
// VISA names), each with its own scratch block even when it has no row to write.
#pragma once

#include "hostbind/HostData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct FloorScript {
  uint32_t applicationReference = 0;
  const unsigned char* controlType = nullptr;
  hostbind::VariantRef attributes;
  size_t slots = 0;

  // The answer's rows in order: a row writer's run of named rows written with one
  // scratch block (none, when its list is empty), or one row that gets only an
  // identifier.
  struct NamedRow {
    size_t textOffset;
    int32_t length;
    bool hasGlyph;
    uint32_t glyph;
  };
  struct Segment {
    size_t firstRow;
    bool named;           // a row writer's run; else an identifier row
    size_t rows;          // named rows
    size_t scratchBytes;  // named rows: the scratch block's size
    uint32_t id;          // identifier row: its identifier
  };
  std::vector<Segment> segments;
  std::vector<NamedRow> namedRows;  // every named row, in row order
  std::string texts;                // their names, one after another
};

// The script of the request that answered `array`. `scratchSizes` are the sizes the
// request asked of DSNewHandle, in order (one per row writer). A writer with no rows
// leaves no run in the answer; when one run stands alone it is the names writer's,
// unless `displayFilter` shows the VISA names and not the names. False when the answer
// has a shape this floor does not make (a searching row, or runs and scratch sizes that
// do not pair).
bool ScriptFromAnswer(hostbind::HostHandle array, const std::vector<size_t>& scratchSizes,
                      uint32_t applicationReference, const unsigned char* controlType,
                      hostbind::VariantRef attributes, uint32_t displayFilter,
                      FloorScript* script);

// The request's host calls through the forwarding entries, and straight to the host.
void ForwardedFloor(const FloorScript& script);
void DirectFloor(const FloorScript& script);

}  // namespace bench
