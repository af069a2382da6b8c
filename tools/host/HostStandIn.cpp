// The test interface of the stand-in host: settings and views over the one state, each
// under the state's lock.
#include "tools/host/HostStandIn.h"

#include "tools/host/StandInState.h"

#include <algorithm>

namespace standin {
namespace {

// Runs `body` on the state under its lock.
template <typename Body>
auto Locked(Body body) {
  // Each body works on the state it is given and calls no public function of this interface, since
  // those take the same lock again.
  StandInState& state = State();
  std::lock_guard lock(state.mutex);
  // The result is returned by value and is built before the lock is released. A body that returns
  // a reference's target, as the one in Faults does, therefore hands out a copy taken under the
  // lock.
  return body(state);
}

// Null means that the key is absent, which differs from a key whose stored text is nullopt. The
// pointer points into the map, so it must not outlive it. The key is copied because the maps'
// default ordering cannot look up a string_view.
template <typename Map>
const typename Map::mapped_type* Find(const Map& map, std::string_view key) {
  const auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

// Runs `change` on the variant, or notes a fault naming `function` when it is not ours.
template <typename Change>
void ChangeVariant(const char* function, hostbind::VariantRef variant, Change change) {
  // Lookup and change share one hold of the lock, so a Reset on another thread cannot drop the
  // variant between them. A null reference also ends in the fault branch.
  Locked([&](StandInState& state) {
    if (Variant* found = state.model.FindVariant(variant.value)) {
      change(*found);
    } else {
      state.model.Note(FaultKind::ForeignVariant,
                       std::string(function) + ": no variant of this host");
    }
  });
}

}  // namespace

void Reset() {
  Locked([](StandInState& state) {
    state.model = HostModel(reinterpret_cast<void*>(&ApplicationKindEntry));
    state.log = CallLog();
    state.hostileHandles.clear();
  });
}

void HandOutHostile(std::string_view function, HostileHandle kind) {
  Locked([&](StandInState& state) { state.hostileHandles[std::string(function)] = kind; });
}

hostbind::HostHandle MakeBlocklessHandle() {
  return Locked([&](StandInState& state) {
    KdRawHandle handle = state.model.NewHandle(0, true);
    *handle = nullptr;
    return hostbind::HostHandle{handle};
  });
}

std::vector<Fault> Faults() {
  return Locked([](StandInState& state) { return state.model.Faults(); });
}

std::string FaultReport() {
  std::string report;
  // The loop runs over a copy, after Faults has given up the lock.
  for (const Fault& fault : Faults()) report += fault.message + "\n";
  return report;
}

hostbind::HostHandle MakeText(std::string_view text) {
  return Locked([&](StandInState& state) {
    // False marks the block as not kept by the host, so it counts as the caller's in LiveHandles
    // until it is released.
    return hostbind::HostHandle{state.model.MakeText(text, false)};
  });
}

hostbind::HostHandle MakeBlock(const std::vector<unsigned char>& bytes) {
  return Locked([&](StandInState& state) {
    return hostbind::HostHandle{state.model.MakeBlock(bytes.data(), bytes.size(), false)};
  });
}

std::optional<std::string> ReadText(hostbind::HostHandle handle) {
  return Locked([&](StandInState& state) { return state.model.ReadText(handle.raw); });
}

bool IsLive(hostbind::HostHandle handle) {
  return Locked([&](StandInState& state) { return state.model.IsLive(handle.raw); });
}

bool WasReleased(hostbind::HostHandle handle) {
  return Locked([&](StandInState& state) { return state.model.WasReleased(handle.raw); });
}

size_t BlockSize(hostbind::HostHandle handle) {
  return Locked([&](StandInState& state) { return state.model.BlockSize(handle.raw); });
}

std::vector<hostbind::HostHandle> LiveHandles() {
  const std::vector<KdRawHandle> raw =
      Locked([](StandInState& state) { return state.model.LiveCallerHandles(); });
  std::vector<hostbind::HostHandle> handles;
  for (KdRawHandle handle : raw) handles.push_back(hostbind::HostHandle{handle});
  return handles;
}

void ReleaseAsHost(hostbind::HostHandle handle) {
  Locked([&](StandInState& state) { state.model.ReleaseAsHost(handle.raw); });
}

std::string KeyOf(hostbind::PStr key) {
  // The length is passed along, so a NUL among the characters does not end the key.
  return std::string(reinterpret_cast<const char*>(key.Characters()), key.Length());
}

hostbind::VariantRef MakeVariant() {
  return Locked([](StandInState& state) {
    return hostbind::VariantRef{static_cast<void*>(state.model.NewVariant())};
  });
}

hostbind::VariantRef MakeControlAttributes(std::optional<uint32_t> displayFilter,
                                           std::optional<std::string> typeClass) {
  // Each step takes the lock for itself. No caller has the reference before the return, so none
  // sees the variant half filled.
  const hostbind::VariantRef attributes = MakeVariant();
  if (displayFilter.has_value()) SetNumber(attributes, "displayFilter", *displayFilter);
  if (typeClass.has_value()) SetText(attributes, "typeClass", *typeClass);
  return attributes;
}

void SetNumber(hostbind::VariantRef variant, std::string_view key, uint32_t value) {
  ChangeVariant("SetNumber", variant, [&](Variant& found) {
    // A key stands in only one of the two maps. After SetAbsentNumber with 7, a read reports the
    // key absent but writes 7; SetNumber with 2 then drops the 7 and stores 2.
    found.absentLeavings.erase(std::string(key));
    found.numbers[std::string(key)] = value;
  });
}

void SetAbsentNumber(hostbind::VariantRef variant, std::string_view key, uint32_t left) {
  ChangeVariant("SetAbsentNumber", variant, [&](Variant& found) {
    found.numbers.erase(std::string(key));
    found.absentLeavings[std::string(key)] = left;
  });
}

void SetText(hostbind::VariantRef variant, std::string_view key,
             std::optional<std::string> value) {
  // A nullopt value still creates an entry, so HasText is true for it while Text gives nullopt.
  ChangeVariant("SetText", variant,
                [&](Variant& found) { found.texts[std::string(key)] = std::move(value); });
}

std::optional<uint32_t> VariantView::Number(std::string_view key) const {
  const uint32_t* value = Find(numbers, key);
  return value != nullptr ? std::optional<uint32_t>(*value) : std::nullopt;
}

std::optional<std::string> VariantView::Text(std::string_view key) const {
  const std::optional<std::string>* value = Find(texts, key);
  return value != nullptr ? *value : std::nullopt;
}

bool VariantView::HasText(std::string_view key) const { return Find(texts, key) != nullptr; }

VariantView ReadVariant(hostbind::VariantRef variant) {
  return Locked([&](StandInState& state) { return state.model.View(variant.value); });
}

std::vector<std::string> ArrayView::Names() const {
  std::vector<std::string> names;
  // A row without a name gives an empty string instead of being skipped, so names[i] belongs to
  // rows[i]: rows "A", unnamed, "B" give "A", "", "B".
  for (const VariantView& row : rows) names.push_back(row.Text("n").value_or(""));
  return names;
}

ArrayView ReadArray(hostbind::HostHandle array) {
  return Locked([&](StandInState& state) { return state.model.ReadArray(array.raw); });
}

void SetOpenSessions(const std::vector<Session>& sessions, int32_t status) {
  // True asks for an array even when `sessions` is empty, unlike the null handle that
  // SetNoOpenSessionList sets up.
  Locked([&](StandInState& state) { state.model.SetOpenSessions(sessions, status, true); });
}

void SetNoOpenSessionList(int32_t status) {
  Locked([&](StandInState& state) { state.model.SetOpenSessions({}, status, false); });
}

hostbind::VariantRef SessionVariant(size_t index) {
  return Locked([&](StandInState& state) {
    return hostbind::VariantRef{state.model.SessionVariant(index)};
  });
}

void SetInterfaceTables(bool fromInterfaceTable, bool fromVIServerFuncs) {
  Locked([&](StandInState& state) {
    state.model.SetInterfaceTables(fromInterfaceTable, fromVIServerFuncs);
  });
}

void* InterfaceTable() {
  return Locked([](StandInState& state) { return state.model.Table(); });
}

void SetApplicationKind(uint32_t applicationReference, int32_t kind, int32_t status) {
  Locked([&](StandInState& state) {
    state.model.SetApplicationKind(applicationReference, kind, status);
  });
}

void SetTarget(uint32_t applicationReference, std::optional<std::string> target,
               int32_t status) {
  Locked([&](StandInState& state) {
    state.model.SetTarget(applicationReference, std::move(target), status);
  });
}

void FailCall(std::string_view function, int32_t status, unsigned nth) {
  Locked([&](StandInState& state) { state.log.AddRule({std::string(function)}, status, nth); });
}

void FailAllocation(unsigned nth) {
  // One rule with both names shares one count: with nth 2, a DSNewHClr followed by a DSNewHandle
  // fails the second. Two FailCall rules would count each function apart.
  Locked([&](StandInState& state) { state.log.AddRule({"DSNewHClr", "DSNewHandle"}, 0, nth); });
}

void Hold(std::string_view function) {
  Locked([&](StandInState& state) { state.gates.Close(function); });
}

bool WaitUntilHeld(std::string_view function, int calls, std::chrono::milliseconds timeout) {
  StandInState& state = State();
  // A unique_lock, not Locked, because the wait has to let go of the mutex meanwhile; held
  // throughout, it would keep the awaited calls from reaching the gate.
  std::unique_lock lock(state.mutex);
  return state.gates.WaitUntilHeld(function, calls, timeout, lock);
}

void Release(std::string_view function) {
  Locked([&](StandInState& state) { state.gates.Open(function); });
}

int HeldCalls(std::string_view function) {
  // The number may be out of date once the lock is released; to wait for a call to arrive, use
  // WaitUntilHeld.
  return Locked([&](StandInState& state) { return state.gates.Held(function); });
}

std::vector<Call> Calls() {
  return Locked([](StandInState& state) { return state.log.Calls(); });
}

std::vector<Call> CallsTo(std::string_view function) {
  std::vector<Call> calls = Calls();
  // Only the copy is filtered, so the log keeps its entries, and the calls left stay in their
  // logged order.
  std::erase_if(calls, [&](const Call& call) { return call.function != function; });
  return calls;
}

size_t CallCount(std::string_view function) { return CallsTo(function).size(); }

void ClearCalls() {
  Locked([](StandInState& state) { state.log.ClearCalls(); });
}

}  // namespace standin
