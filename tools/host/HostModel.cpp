/*
 * Plays the host's memory and variants with ordinary containers, so that a misuse it detects
 * becomes a noted fault and mostly an error code. Handles are looked up in blocks_, and live
 * blocks are also indexed by start address, so that a bare slot address can be traced to the array
 * around it. A released handle keeps its entry, which tells a late use from a handle never made
 * here. The setters fix what the host functions will answer, and the readers show the resulting
 * state. Nothing here takes a lock; Serve runs the model under the state's lock.
 */
#include "tools/host/HostModel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace standin {
namespace {

// Larger requests answer null at once, as when memory is short, rather than letting a
// wild size take the machine's memory.
constexpr size_t kLargestBlock = size_t{1} << 30;
// DSNewHandle's blocks start with this pattern, so that a caller relying on their
// contents reads something visibly wrong.
constexpr unsigned char kUnclearedByte = 0xA5;

// The array layout as the host knows it, written out here on its own so that tests read
// the system's arrays through a second, independent reading of the layout.
constexpr size_t kCountBytes = 4;
// The count fills the first four bytes and the slots start at byte 8, so row 2 lies at byte 8 + 2
// * 8 = 24.
constexpr size_t kArrayHeaderBytes = 8;
constexpr size_t kSlotBytes = sizeof(void*);
// Offsets and slot sizes hold for 8-byte pointers only; a 32-bit build stops here.
static_assert(kSlotBytes == 8);

// The first byte is the length, so {2, 'i', 'd'} gives "id", and a zero byte inside the key is
// kept. The key must not be null: the callers check that first.
std::string KeyText(const unsigned char* key) {
  return std::string(reinterpret_cast<const char*>(key + 1), key[0]);
}

std::string Address(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
  return text;
}

// Copies the bytes instead of dereferencing a cast pointer, so the byte block needs no particular
// alignment or object type.
void* ReadPointer(const void* at) {
  void* value = nullptr;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WritePointer(void* at, const void* value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

HostModel::HostModel(void* applicationKindEntry) {
  table_[kApplicationKindTableIndex] = applicationKindEntry;
}

// Noting a fault does not fail the call. The caller decides: a result that was not preset is noted
// and the call still served, while a null result address ends it.
void HostModel::Note(FaultKind kind, std::string message) {
  faults_.push_back(Fault{kind, std::move(message)});
}

// Also finds released blocks, so users must check `live` before they touch the bytes.
const HostModel::Block* HostModel::FindBlock(KdRawHandle handle) const {
  const auto found = blocks_.find(handle);
  return found == blocks_.end() ? nullptr : &found->second;
}

HostModel::Block* HostModel::LiveBlock(const char* function, KdRawHandle handle) {
  const auto found = blocks_.find(handle);
  if (found == blocks_.end() || !found->second.live) {
    Note(FaultKind::ForeignHandle,
         std::string(function) + ": handle " + Address(handle) +
             (found == blocks_.end() ? " was never made here" : " was released"));
    return nullptr;
  }
  return &found->second;
}

// Orders by unsigned bytes over the shorter length, then puts the shorter string first: for "ab"
// and "abc" the two common bytes are equal and 2 < 3 gives -1.
int32_t HostModel::PStrCmp(const unsigned char* left, const unsigned char* right) {
  if (left == nullptr || right == nullptr) {
    Note(FaultKind::BadArgument, "PStrCmp: null string");
    return kArgumentError;
  }
  const int order = std::memcmp(left + 1, right + 1, std::min(left[0], right[0]));
  // memcmp promises only a sign, so the result is brought to -1 or 1.
  if (order != 0) return order < 0 ? -1 : 1;
  return left[0] == right[0] ? 0 : (left[0] < right[0] ? -1 : 1);
}

// A handle is the address of a cell that holds the block's address. `hostKept` marks blocks that
// the caller may use but not release.
KdRawHandle HostModel::NewHandle(size_t size, bool clear, bool hostKept) {
  if (size > kLargestBlock) return nullptr;
  Block block;
  // A block of at least one byte, so that even an empty handle has a block address.
  block.bytes = std::make_unique<unsigned char[]>(std::max<size_t>(size, 1));
  // make_unique has already zeroed the bytes, so only an uncleared block needs work.
  if (!clear) std::memset(block.bytes.get(), kUnclearedByte, size);
  // The cell is an allocation of its own, so the handle stays the same when a resize moves the
  // bytes or the Block is moved into the map.
  block.cell = std::make_unique<unsigned char*>(block.bytes.get());
  block.size = size;
  block.serial = nextSerial_++;
  block.hostKept = hostKept;
  KdRawHandle handle = block.cell.get();
  // The start address must be read before the next line moves the block away.
  liveBlocksByStart_.emplace(reinterpret_cast<uintptr_t>(block.bytes.get()), handle);
  blocks_.emplace(handle, std::move(block));
  return handle;
}

// Moves the bytes even when the block shrinks, so an address that the caller took from the handle
// earlier is stale after a successful call.
int32_t HostModel::DSSetHandleSize(KdRawHandle handle, size_t size) {
  Block* block = LiveBlock("DSSetHandleSize", handle);
  if (block == nullptr) return kArgumentError;
  if (size > kLargestBlock) return kMemoryFull;
  // The new block is made before the old one is touched, so running out of memory here leaves the
  // handle as it was.
  auto bytes = std::make_unique<unsigned char[]>(std::max<size_t>(size, 1));
  // Pattern first, then the old contents over it: growing from 8 to 24 bytes leaves bytes 8 to 23
  // filled with 0xA5, even if the handle was made cleared.
  std::memset(bytes.get(), kUnclearedByte, size);
  std::memcpy(bytes.get(), block->bytes.get(), std::min(size, block->size));
  // The index must follow the move, and the old start can be read only until the block is replaced
  // below. SlotVariant finds arrays through this index.
  liveBlocksByStart_.erase(reinterpret_cast<uintptr_t>(block->bytes.get()));
  liveBlocksByStart_.emplace(reinterpret_cast<uintptr_t>(bytes.get()), handle);
  block->bytes = std::move(bytes);
  *block->cell = block->bytes.get();
  block->size = size;
  return 0;
}

// Each refusal notes its own kind of fault and leaves the block untouched. `byHost` lifts only the
// ban on releasing host-kept blocks; the other checks hold for the host too.
int32_t HostModel::Release(const char* function, KdRawHandle handle, bool byHost) {
  const std::string where = std::string(function) + ": handle " + Address(handle);
  if (handle == nullptr) {
    Note(FaultKind::NullRelease, std::string(function) + ": null handle");
    return kArgumentError;
  }
  const auto found = blocks_.find(handle);
  if (found == blocks_.end()) {
    Note(FaultKind::ForeignRelease, where + " was never made here");
    return kArgumentError;
  }
  Block& block = found->second;
  if (!block.live) {
    Note(FaultKind::DoubleRelease, where + " released twice");
    return kArgumentError;
  }
  if (block.hostKept && !byHost) {
    Note(FaultKind::HostOwnedRelease, where + " belongs to the host");
    return kArgumentError;
  }
  liveBlocksByStart_.erase(reinterpret_cast<uintptr_t>(block.bytes.get()));
  // Only the bytes go. The entry and its cell stay, so a second release is recognised, and no new
  // handle can get the address of an old one.
  block.bytes.reset();
  // A later use through the released handle reads a null block and fails loudly.
  *block.cell = nullptr;
  block.size = 0;
  block.live = false;
  return 0;
}

int32_t HostModel::DSDisposeHandle(KdRawHandle handle) {
  return Release("DSDisposeHandle", handle, false);
}

// The status is dropped, but a wrong release still shows up among the faults.
void HostModel::ReleaseAsHost(KdRawHandle handle) { Release("ReleaseAsHost", handle, true); }

// Each variant is allocated separately, so its address stays valid in array slots while the list
// of variants grows.
Variant* HostModel::NewVariant() {
  variants_.push_back(std::make_unique<Variant>());
  knownVariants_.insert(variants_.back().get());
  return variants_.back().get();
}

// Compares the address without reading through it, so a wild pointer can be asked about. Null was
// never registered and gives null.
Variant* HostModel::FindVariant(void* reference) const {
  auto* variant = static_cast<Variant*>(reference);
  return knownVariants_.count(variant) != 0 ? variant : nullptr;
}

// Finds the variant that an element slot refers to, making one in an empty slot. The slot must lie
// in a live block and on a slot boundary; otherwise a fault is noted and null returned.
Variant* HostModel::SlotVariant(const char* function, void* slot) {
  const auto address = reinterpret_cast<uintptr_t>(slot);
  const Block* array = nullptr;
  // The live block that starts last at or before the slot is the only one that can hold
  // it: live blocks do not overlap.
  auto after = liveBlocksByStart_.upper_bound(address);
  if (after != liveBlocksByStart_.begin()) {
    const auto [start, handle] = *std::prev(after);
    const Block& block = blocks_.at(handle);
    if (address < start + block.size) {
      const uintptr_t offset = address - start;
      // In a 24-byte block the slots are at 8 and 16; offset 12 fails the remainder test. The
      // header test must come first: at offset 0 the unsigned subtraction would wrap to a multiple
      // of 8 and pass.
      if (offset >= kArrayHeaderBytes && (offset - kArrayHeaderBytes) % kSlotBytes == 0 &&
          offset + kSlotBytes <= block.size) {
        array = &block;
      }
    }
  }
  if (array == nullptr) {
    Note(FaultKind::BadSlot,
         std::string(function) + ": " + Address(slot) + " is no element slot of a live array");
    return nullptr;
  }
  void* content = ReadPointer(slot);
  // Only null counts as empty. A slot still holding the 0xA5 pattern, as after growing an array,
  // is reported as a foreign variant, so callers must clear new slots first.
  if (content == nullptr) {
    Variant* made = NewVariant();
    WritePointer(slot, made);
    return made;
  }
  Variant* variant = FindVariant(content);
  if (variant == nullptr) {
    Note(FaultKind::ForeignVariant, std::string(function) + ": slot " + Address(slot) +
                                        " holds " + Address(content));
  }
  return variant;
}

// Reads a variant through the address of its pointer. Status 0 does not promise a variant: a null
// pointer stored there gives 0 with `*variant` null, so callers must test both.
int32_t HostModel::ReferencedVariant(const char* function, void* reference,
                                     Variant** variant) {
  *variant = nullptr;
  if (reference == nullptr) {
    Note(FaultKind::BadArgument, std::string(function) + ": null variant address");
    return kArgumentError;
  }
  void* content = ReadPointer(reference);
  if (content == nullptr) return 0;
  *variant = FindVariant(content);
  if (*variant == nullptr) {
    Note(FaultKind::ForeignVariant,
         std::string(function) + ": " + Address(content) + " is no variant");
    return kArgumentError;
  }
  return 0;
}

int32_t HostModel::KdVariantPStrSetUI32Attr(void* slot, const unsigned char* key, uint32_t value) {
  if (key == nullptr) {
    Note(FaultKind::BadArgument, "KdVariantPStrSetUI32Attr: null key");
    return kArgumentError;
  }
  // Looked up after the key check, because the lookup fills an empty slot; a call with a null key
  // leaves the array unchanged.
  Variant* variant = SlotVariant("KdVariantPStrSetUI32Attr", slot);
  if (variant == nullptr) return kArgumentError;
  variant->numbers[KeyText(key)] = value;
  return 0;
}

// Copies the text into the variant, so the caller keeps its handle and must still release it. All
// checks of the text come before the slot lookup, so a bad text does not put a variant into an
// empty slot.
int32_t HostModel::KdVariantPStrSetStringAttr(void* slot, const unsigned char* key,
                                              KdRawHandle text) {
  constexpr const char* kFunction = "KdVariantPStrSetStringAttr";
  if (key == nullptr || text == nullptr) {
    Note(FaultKind::BadArgument, std::string(kFunction) + ": null key or text");
    return kArgumentError;
  }
  if (LiveBlock(kFunction, text) == nullptr) return kArgumentError;
  copiedText_ = ReadText(text);
  if (!copiedText_.has_value()) {
    Note(FaultKind::BadArgument, std::string(kFunction) + ": count outside the text block");
    return kArgumentError;
  }
  Variant* variant = SlotVariant(kFunction, slot);
  if (variant == nullptr) return kArgumentError;
  variant->texts[KeyText(key)] = *copiedText_;
  return 0;
}

int32_t HostModel::KdVariantPStrGetUI32Attr(void* reference, const unsigned char* key,
                                            uint32_t* value) {
  constexpr const char* kFunction = "KdVariantPStrGetUI32Attr";
  if (key == nullptr || value == nullptr) {
    Note(FaultKind::BadArgument, std::string(kFunction) + ": null key or value");
    return kArgumentError;
  }
  if (*value != 0) Note(FaultKind::BadArgument, std::string(kFunction) + ": value not preset to 0");
  Variant* variant = nullptr;
  if (const int32_t status = ReferencedVariant(kFunction, reference, &variant)) return status;
  // A null reference is a variant without attributes.
  if (variant == nullptr) return kNoSuchAttribute;
  const std::string keyText = KeyText(key);
  // A planted leaving wins over a stored number of the same key: the call reports no such
  // attribute and yet writes a value, which exposes callers that look at the value instead of the
  // status.
  if (const auto left = variant->absentLeavings.find(keyText);
      left != variant->absentLeavings.end()) {
    *value = left->second;
    return kNoSuchAttribute;
  }
  const auto found = variant->numbers.find(keyText);
  if (found == variant->numbers.end()) return kNoSuchAttribute;
  *value = found->second;
  return 0;
}

int32_t HostModel::KdVariantPStrGetStringAttr(void* reference, const unsigned char* key,
                                              KdRawHandle* text) {
  constexpr const char* kFunction = "KdVariantPStrGetStringAttr";
  if (key == nullptr || text == nullptr) {
    Note(FaultKind::BadArgument, std::string(kFunction) + ": null key or text address");
    return kArgumentError;
  }
  if (*text != nullptr) Note(FaultKind::BadArgument, std::string(kFunction) + ": handle not preset to null");
  Variant* variant = nullptr;
  if (const int32_t status = ReferencedVariant(kFunction, reference, &variant)) return status;
  if (variant == nullptr) return kNoSuchAttribute;
  const auto found = variant->texts.find(KeyText(key));
  if (found == variant->texts.end()) return kNoSuchAttribute;
  // A text stored as nullopt means the attribute exists with a null handle: success, unlike a
  // missing key.
  if (!found->second.has_value()) {
    *text = nullptr;
    return 0;
  }
  // Every read makes a new block that belongs to the caller, and until it is released
  // LiveCallerHandles lists it.
  KdRawHandle copy = MakeText(*found->second, false);
  if (copy == nullptr) return kMemoryFull;
  *text = copy;
  return 0;
}

int32_t HostModel::GetIOControlOpenSessionsEx(uint32_t, const unsigned char* controlType,
                                              void* attributes, uint32_t one,
                                              KdRawHandle* sessions) {
  constexpr const char* kFunction = "GetIOControlOpenSessionsEx";
  // Only a null result address ends the call; the other argument faults are noted and the prepared
  // answer is still given.
  if (sessions == nullptr) {
    Note(FaultKind::BadArgument, std::string(kFunction) + ": null result address");
    return kArgumentError;
  }
  if (*sessions != nullptr) Note(FaultKind::BadArgument, std::string(kFunction) + ": handle not preset to null");
  if (controlType == nullptr) Note(FaultKind::BadArgument, std::string(kFunction) + ": null control type");
  if (one != 1) Note(FaultKind::BadArgument, std::string(kFunction) + ": fourth argument not 1");
  if (attributes != nullptr && FindVariant(attributes) == nullptr) {
    Note(FaultKind::ForeignVariant,
         std::string(kFunction) + ": attributes " + Address(attributes) + " is no variant");
  }
  // Without a list the status is returned alone and `*sessions` stays untouched.
  if (!sessionList_) return sessionStatus_;
  const size_t count = sessions_.size();
  // One slot more than the count: two sessions give 8 + 8 * 3 = 32 bytes with a count of 2 and a
  // null last slot. Readers must go by the count, not by the block size. The block is host-kept,
  // so the caller's release of it is a fault.
  KdRawHandle array = NewHandle(kArrayHeaderBytes + kSlotBytes * (count + 1), true, true);
  if (array == nullptr) return kMemoryFull;
  const auto count32 = static_cast<int32_t>(count);
  std::memcpy(*array, &count32, kCountBytes);
  for (size_t i = 0; i < count; ++i) {
    WritePointer(*array + kArrayHeaderBytes + kSlotBytes * i, sessions_[i]);
  }
  *sessions = array;
  // The status goes out together with the list, so a test can prepare an error that still hands
  // over sessions.
  return sessionStatus_;
}

int32_t HostModel::ApplicationKind(uint32_t applicationReference, int32_t question,
                                   int32_t* kind, void* unused) {
  if (kind == nullptr || question != 4 || unused != nullptr) {
    Note(FaultKind::BadArgument, "ApplicationKind: expects question 4, a result address and "
                                 "a null last argument");
    return kArgumentError;
  }
  const auto found = kinds_.find(applicationReference);
  // A reference with no prepared answer is an error to the caller but not a fault.
  if (found == kinds_.end()) return kArgumentError;
  // With a prepared error, `*kind` is left as the caller set it.
  if (found->second.status != 0) return found->second.status;
  *kind = found->second.kind;
  return 0;
}

int32_t HostModel::TargetURL(uint32_t applicationReference, KdRawHandle* text) {
  if (text == nullptr) {
    Note(FaultKind::BadArgument, "TargetURL: null text address");
    return kArgumentError;
  }
  if (*text != nullptr) Note(FaultKind::BadArgument, "TargetURL: handle not preset to null");
  const auto found = targets_.find(applicationReference);
  if (found == targets_.end()) return kArgumentError;
  // Unlike ApplicationKind, this writes its result even when the prepared status is an error. The
  // text is host-kept and made anew for each call.
  if (found->second.text.has_value()) {
    KdRawHandle target = MakeText(*found->second.text, true);
    if (target == nullptr) return kMemoryFull;
    *text = target;
  }
  return found->second.status;
}

KdRawHandle HostModel::MakeBlock(const unsigned char* bytes, size_t size, bool hostKept) {
  KdRawHandle handle = NewHandle(size, true, hostKept);
  // An empty block skips the copy, so `bytes` may be null when the size is 0.
  if (handle != nullptr && size != 0) std::memcpy(*handle, bytes, size);
  return handle;
}

// Writes the count and then the characters, with no closing zero: "abc" takes 7 bytes with a count
// of 3.
KdRawHandle HostModel::MakeText(std::string_view text, bool hostKept) {
  KdRawHandle handle = NewHandle(kCountBytes + text.size(), true, hostKept);
  if (handle == nullptr) return nullptr;
  const auto count = static_cast<int32_t>(text.size());
  std::memcpy(*handle, &count, kCountBytes);
  std::memcpy(*handle + kCountBytes, text.data(), text.size());
  return handle;
}

// Gives nullopt for a handle that is unknown or released, and for a count that does not fit; no
// fault is noted. The count may be smaller than the room: a 10-byte block takes counts from 0 to
// 6.
std::optional<std::string> HostModel::ReadText(KdRawHandle handle) const {
  const Block* block = FindBlock(handle);
  if (block == nullptr || !block->live || block->size < kCountBytes) return std::nullopt;
  int32_t count = 0;
  std::memcpy(&count, block->bytes.get(), kCountBytes);
  if (count < 0 || static_cast<size_t>(count) > block->size - kCountBytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(block->bytes.get() + kCountBytes),
                     static_cast<size_t>(count));
}

bool HostModel::IsLive(KdRawHandle handle) const {
  const Block* block = FindBlock(handle);
  return block != nullptr && block->live;
}

// Not the opposite of IsLive: for a handle never made here both are false.
bool HostModel::WasReleased(KdRawHandle handle) const {
  const Block* block = FindBlock(handle);
  return block != nullptr && !block->live;
}

// 0 can also mean a live, empty block; IsLive tells the two apart.
size_t HostModel::BlockSize(KdRawHandle handle) const {
  const Block* block = FindBlock(handle);
  return block != nullptr && block->live ? block->size : 0;
}

std::vector<KdRawHandle> HostModel::LiveCallerHandles() const {
  std::vector<std::pair<uint64_t, KdRawHandle>> live;
  for (const auto& [handle, block] : blocks_) {
    if (block.live && !block.hostKept) live.emplace_back(block.serial, handle);
  }
  // Sorted by serial number, so the handles come in the order they were made, whatever the map's
  // order.
  std::sort(live.begin(), live.end());
  std::vector<KdRawHandle> handles;
  for (const auto& entry : live) handles.push_back(entry.second);
  return handles;
}

// The attributes are copied, so the view does not change with later calls. A null or unknown
// reference gives a view whose `exists` is false.
VariantView HostModel::View(void* reference) const {
  VariantView view;
  const Variant* variant = FindVariant(reference);
  if (variant == nullptr) return view;
  view.exists = true;
  view.numbers = variant->numbers;
  view.texts = variant->texts;
  return view;
}

ArrayView HostModel::ReadArray(KdRawHandle array) {
  ArrayView view;
  const Block* block = FindBlock(array);
  if (block == nullptr || !block->live || block->size < kArrayHeaderBytes) return view;
  const unsigned char* bytes = block->bytes.get();
  view.exists = true;
  std::memcpy(&view.count, bytes, kCountBytes);
  std::memcpy(&view.reserved, bytes + kCountBytes, sizeof view.reserved);
  view.slotCapacity = (block->size - kArrayHeaderBytes) / kSlotBytes;
  // The view keeps the count as found, but rows stop at the slots present: a count of 5 in a
  // 24-byte block reads 2 rows, and a negative count reads none.
  const size_t rows = std::min(static_cast<size_t>(std::max(view.count, 0)), view.slotCapacity);
  for (size_t i = 0; i < rows; ++i) {
    void* content = ReadPointer(bytes + kArrayHeaderBytes + kSlotBytes * i);
    if (content != nullptr && FindVariant(content) == nullptr) {
      Note(FaultKind::ForeignVariant,
           "ReadArray: row " + std::to_string(i) + " holds " + Address(content));
    }
    // Empty and foreign slots get a row as well, so row i of the view is slot i of the array.
    view.rows.push_back(View(content));
  }
  return view;
}

// Replaces the prepared sessions. Variants of earlier sets stay registered, so arrays already
// handed out still refer to known ones.
void HostModel::SetOpenSessions(const std::vector<Session>& sessions, int32_t status,
                                bool list) {
  sessions_.clear();
  for (const Session& session : sessions) {
    Variant* variant = NewVariant();
    // `nullName` wins over a name. With neither, the attribute is missing altogether, which a read
    // answers with kNoSuchAttribute instead of a null text.
    if (session.nullName) {
      variant->texts["n"] = std::nullopt;
    } else if (session.name.has_value()) {
      variant->texts["n"] = *session.name;
    }
    if (session.baseName.has_value()) variant->texts["orig"] = *session.baseName;
    sessions_.push_back(variant);
  }
  sessionStatus_ = status;
  sessionList_ = list;
}

void* HostModel::SessionVariant(size_t index) const {
  return index < sessions_.size() ? sessions_[index] : nullptr;
}

void HostModel::SetInterfaceTables(bool fromInterfaceTable, bool fromVIServerFuncs) {
  fromInterfaceTable_ = fromInterfaceTable;
  fromVIServerFuncs_ = fromVIServerFuncs;
}

void HostModel::SetApplicationKind(uint32_t applicationReference, int32_t kind,
                                   int32_t status) {
  kinds_[applicationReference] = Answer{status, kind, std::nullopt};
}

// A target of nullopt answers with the status alone, while an empty string still yields a text
// block with a count of 0.
void HostModel::SetTarget(uint32_t applicationReference, std::optional<std::string> target,
                          int32_t status) {
  targets_[applicationReference] = Answer{status, 0, std::move(target)};
}

}  // namespace standin
