// One loop serves both floors: the calls go through a policy that either forwards
// (the system's entries) or calls the lean host's exports directly.
#include "bench/RequestFloor.h"

#include "hostbind/HostFunctions.h"
#include "tools/host/ExportTable.h"
#include "tools/host/LeanHost.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

using hostbind::HostHandle;
using hostbind::PStr;
using hostbind::VariantRef;
using hostbind::VariantSlot;

// ReadFilter goes on to the type class only when this bit is set in the value it read: 0x1003 &
// 0x1000 is non-zero and adds that read, 0x0003 does not.
constexpr uint32_t kNameEntryBit = 0x1000;
constexpr uint32_t kOpenSessionQuery = 1;

// Policy for MakeRequestCalls. It has the same static signatures as Direct, so the loop is
// compiled once for each policy and no run-time choice between them enters the timed work.
struct Forwarded {
  static int32_t PStrCmp(PStr left, PStr right) { return hostbind::PStrCmp(left, right); }
  static HostHandle DSNewHClr(size_t size) { return hostbind::DSNewHClr(size); }
  static HostHandle DSNewHandle(size_t size) { return hostbind::DSNewHandle(size); }
  static int32_t DSDisposeHandle(HostHandle handle) { return hostbind::DSDisposeHandle(handle); }
  static int32_t SetUI32(VariantSlot slot, PStr key, uint32_t value) {
    return hostbind::KdVariantPStrSetUI32Attr(slot, key, value);
  }
  static int32_t GetUI32(VariantRef* variant, PStr key, uint32_t* value) {
    return hostbind::KdVariantPStrGetUI32Attr(variant, key, value);
  }
  static int32_t SetString(VariantSlot slot, PStr key, HostHandle text) {
    return hostbind::KdVariantPStrSetStringAttr(slot, key, text);
  }
  static int32_t GetString(VariantRef* variant, PStr key, HostHandle* text) {
    return hostbind::KdVariantPStrGetStringAttr(variant, key, text);
  }
  static int32_t OpenSessions(uint32_t application, PStr controlType, VariantRef attributes,
                              uint32_t one, HostHandle* sessions) {
    return hostbind::GetIOControlOpenSessionsEx(application, controlType, attributes, one,
                                                sessions);
  }
};

// Unwraps the binding types to raw pointers for the export table and wraps returned handles again.
// Each call fetches the table through Host(), so that lookup is part of the direct floor's time.
struct Direct {
  static const standin::ExportTable& Host() { return standin::ProgramExports(); }
  static int32_t PStrCmp(PStr left, PStr right) {
    return Host().PStrCmp(left.bytes, right.bytes);
  }
  static HostHandle DSNewHClr(size_t size) { return HostHandle{Host().DSNewHClr(size)}; }
  static HostHandle DSNewHandle(size_t size) { return HostHandle{Host().DSNewHandle(size)}; }
  static int32_t DSDisposeHandle(HostHandle handle) { return Host().DSDisposeHandle(handle.raw); }
  static int32_t SetUI32(VariantSlot slot, PStr key, uint32_t value) {
    return Host().KdVariantPStrSetUI32Attr(slot.address, key.bytes, value);
  }
  static int32_t GetUI32(VariantRef* variant, PStr key, uint32_t* value) {
    return Host().KdVariantPStrGetUI32Attr(&variant->value, key.bytes, value);
  }
  static int32_t SetString(VariantSlot slot, PStr key, HostHandle text) {
    return Host().KdVariantPStrSetStringAttr(slot.address, key.bytes, text.raw);
  }
  static int32_t GetString(VariantRef* variant, PStr key, HostHandle* text) {
    // The host writes through the address of the wrapper's own raw member, so the caller's handle
    // is filled in place.
    return Host().KdVariantPStrGetStringAttr(&variant->value, key.bytes, &text->raw);
  }
  static int32_t OpenSessions(uint32_t application, PStr controlType, VariantRef attributes,
                              uint32_t one, HostHandle* sessions) {
    return Host().GetIOControlOpenSessionsEx(application, controlType.bytes, attributes.value,
                                             one, &sessions->raw);
  }
};

// A text attribute read whose text is only given back.
template <typename Host>
void ReadText(VariantRef variant, PStr key) {
  // Starts null, so a read that fails or yields no text leads to no dispose call. A text that was
  // returned is disposed through the same policy.
  HostHandle text{};
  if (Host::GetString(&variant, key, &text) == 0 && text) Host::DSDisposeHandle(text);
}

// The control's filters, read once for every list and the sessions: the display filter,
// and when it shows the names the type class.
template <typename Host>
void ReadFilters(VariantRef attributes) {
  uint32_t filter = 0;
  Host::GetUI32(&attributes, hostbind::kDisplayFilterKey, &filter);
  if ((filter & kNameEntryBit) != 0) ReadText<Host>(attributes, hostbind::kTypeClassKey);
}

// Writes one run of named rows. `named` is the position in script.namedRows, which is flat across
// all runs, so it carries on from one segment to the next and segments must be replayed in order.
template <typename Host>
void WriteNamedRows(const FloorScript& script, const FloorScript::Segment& segment,
                    size_t* named, HostHandle array) {
  // One block serves the whole run and must hold the length field plus the longest name in it: a
  // 5-byte name needs 4 + 5 = 9 bytes.
  const HostHandle scratch = Host::DSNewHandle(segment.scratchBytes);
  for (size_t k = 0; k < segment.rows; ++k) {
    const FloorScript::NamedRow& row = script.namedRows[(*named)++];
    // Length first, then the bytes, with no terminator. A shorter name leaves the tail of a longer
    // earlier one behind it, so only the length tells where the text ends.
    std::memcpy(scratch.Block(), &row.length, sizeof row.length);
    std::memcpy(scratch.Block() + sizeof row.length, script.texts.data() + row.textOffset,
                static_cast<size_t>(row.length));
    const VariantSlot slot = hostbind::NameArraySlot(array, segment.firstRow + k);
    Host::SetString(slot, hostbind::kNameKey, scratch);
    if (row.hasGlyph) Host::SetUI32(slot, hostbind::kGlyphKey, row.glyph);
  }
  // Only after the last row, because every row of the run is written through this block.
  Host::DSDisposeHandle(scratch);
}

template <typename Host>
void MakeRequestCalls(const FloorScript& script) {
  Host::PStrCmp(hostbind::kControlType, PStr{script.controlType});
  ReadFilters<Host>(script.attributes);

  HostHandle sessions{};
  Host::OpenSessions(script.applicationReference, hostbind::kControlType, script.attributes,
                     kOpenSessionQuery, &sessions);
  const int32_t count = sessions ? hostbind::NameArrayCount(sessions) : 0;
  for (int32_t k = 0; k < count; ++k) {
    const VariantRef session = hostbind::NameArrayElement(sessions, static_cast<size_t>(k));
    ReadText<Host>(session, hostbind::kNameKey);
    ReadText<Host>(session, hostbind::kBaseNameKey);
  }

  const HostHandle array = Host::DSNewHClr(hostbind::NameArrayBytes(script.slots));
  size_t named = 0;
  for (const FloorScript::Segment& segment : script.segments) {
    if (segment.named) {
      WriteNamedRows<Host>(script, segment, &named, array);
    } else {
      Host::SetUI32(hostbind::NameArraySlot(array, segment.firstRow), hostbind::kIdKey,
                    segment.id);
    }
  }
  hostbind::SetNameArrayCount(array, static_cast<int32_t>(script.slots));
}

}  // namespace

bool ScriptFromAnswer(HostHandle array, const std::vector<size_t>& scratchSizes,
                      uint32_t applicationReference, const unsigned char* controlType,
                      VariantRef attributes, uint32_t displayFilter, FloorScript* script) {
  *script = FloorScript{};
  script->applicationReference = applicationReference;
  script->controlType = controlType;
  script->attributes = attributes;
  const int32_t count = hostbind::NameArrayCount(array);
  if (count <= 0) return false;
  script->slots = static_cast<size_t>(count);
  std::vector<FloorScript::Segment>& segments = script->segments;
  for (size_t row = 0; row < script->slots; ++row) {
    const standin::lean::Row read = standin::lean::ReadRow(array, row);
    if (read.hasName && read.hasId) return false;  // the searching row
    if (read.hasName) {
      const bool continues = !segments.empty() && segments.back().named &&
                             segments.back().firstRow + segments.back().rows == row;
      if (!continues) segments.push_back({row, true, 0, 0, 0});
      ++segments.back().rows;
      script->namedRows.push_back({script->texts.size(), static_cast<int32_t>(read.name.size()),
                                   read.hasGlyph, read.glyph});
      script->texts.append(read.name);
    } else if (read.hasId) {
      segments.push_back({row, false, 0, 0, read.id});
    } else {
      return false;
    }
  }
  const auto runs = static_cast<size_t>(std::count_if(
      segments.begin(), segments.end(), [](const FloorScript::Segment& s) { return s.named; }));
  if (runs == 1 && scratchSizes.size() == 2) {
    // One writer wrote nothing: its scratch block was still made and given back, before
    // the run of the other or after its separator.
    const auto run = std::find_if(segments.begin(), segments.end(),
                                  [](const FloorScript::Segment& s) { return s.named; });
    const bool visaAlone = (displayFilter & 0x2000) != 0 && (displayFilter & 0x1000) == 0;
    const auto at = visaAlone ? run : run + 2;  // after the run and its separator
    if (!visaAlone && (run + 1 == segments.end() || run[1].named)) return false;
    segments.insert(at, {at == segments.end() ? script->slots : at->firstRow, true, 0, 0, 0});
  } else if (runs != scratchSizes.size()) {
    return false;
  }
  size_t writer = 0;
  for (FloorScript::Segment& segment : segments) {
    if (segment.named) segment.scratchBytes = scratchSizes[writer++];
  }
  return true;
}

// Plain functions over the two instantiations, so a caller can pass either floor as a function
// pointer.
void ForwardedFloor(const FloorScript& script) { MakeRequestCalls<Forwarded>(script); }
void DirectFloor(const FloorScript& script) { MakeRequestCalls<Direct>(script); }

}  // namespace bench
