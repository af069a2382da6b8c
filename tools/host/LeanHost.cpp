// The lean stand-in host: the host functions on a bump arena.
#include "tools/host/LeanHost.h"

#include "tools/host/HostExports.h"
#include "tools/host/HostStatuses.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using standin::kArgumentError;
using standin::kNoSuchAttribute;

// Handles and variants come from large chunks, handed out in order and never given back
// one by one; a rewind hands the same memory out again, so a repeated request finds it
// already mapped.
class Arena {
 public:
  // A position in the arena: a chunk's index and the bytes used in it. The default is the arena's
  // very start, which is what `Back({})` returns to.
  struct Mark {
    size_t chunk = 0;
    size_t used = 0;
  };

  void* Take(size_t bytes) {
    bytes = (bytes + 15) & ~size_t{15};
    for (;;) {
      if (here_.chunk < chunks_.size()) {
        Chunk& chunk = chunks_[here_.chunk];
        if (here_.used + bytes <= chunk.size) {
          void* taken = chunk.bytes.get() + here_.used;
          here_.used += bytes;
          return taken;
        }
        here_ = {here_.chunk + 1, 0};
        continue;
      }
      const size_t size = std::max(kChunkBytes, bytes);
      chunks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(size), size});
    }
  }
  Mark Here() const { return here_; }
  void Back(Mark mark) { here_ = mark; }
  size_t Bytes() const {
    size_t bytes = 0;
    for (const Chunk& chunk : chunks_) bytes += chunk.size;
    return bytes;
  }

 private:
  static constexpr size_t kChunkBytes = size_t{64} << 20;
  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size;
  };
  std::vector<Chunk> chunks_;
  Mark here_;
};

// The master pointer first, so that its address is the handle.
struct BlockHeader {
  unsigned char* data;
  size_t size;
};
// Take hands out multiples of 16 and the data starts right behind the header, so a header of
// another size would shift the data off that alignment.
static_assert(sizeof(BlockHeader) == 16, "blocks stay 16-byte aligned");

// A view that doesn't own its bytes: they lie in the arena or in `controlTexts`. Length 0 is a
// present, empty text, distinct from both an absent and a null one.
struct Text {
  const unsigned char* bytes = nullptr;
  int32_t length = -1;  // -1: no such attribute
  bool null = false;    // the read answers 0 with a null handle
};

struct Variant {
  Text name;       // "n"
  Text baseName;   // "orig"
  Text typeClass;  // "typeClass"
  bool hasDisplayFilter = false;
  uint32_t displayFilter = 0;
  bool hasId = false;
  uint32_t id = 0;
  bool hasGlyph = false;
  uint32_t glyph = 0;
};

struct HostState {
  Arena arena;
  // Until SetOpenSessions has run this is the arena's start, so a Rewind before then drops
  // everything.
  Arena::Mark afterSessions;
  KdRawHandle sessions = nullptr;
  int32_t sessionStatus = 0;
  // Outside the arena, which SetOpenSessions rewinds: a control's attributes stay for the
  // program's life; deques, so that a new one moves none of the others.
  std::deque<Variant> controls;
  // Owns the characters that a control's `typeClass` points to. A short string keeps them inside
  // the string object itself, so that object must not move.
  std::deque<std::string> controlTexts;
  standin::lean::CallTrace* trace = nullptr;
};

HostState& State() {
  static HostState state;
  return state;
}

// Takes header and data as one piece and returns the address of the header's first member, which
// lets DSSetHandleSize cast a handle back to its header. Without `clear` the data may hold bytes
// from before a rewind.
KdRawHandle NewHandle(size_t size, bool clear) {
  auto* header = static_cast<BlockHeader*>(State().arena.Take(sizeof(BlockHeader) + size));
  header->data = reinterpret_cast<unsigned char*>(header + 1);
  header->size = size;
  if (clear) std::memset(header->data, 0, size);
  return &header->data;
}

// The length must not be negative. Length 0 copies nothing but still gives a present text.
Text CopyText(const unsigned char* bytes, int32_t length) {
  auto* copy = static_cast<unsigned char*>(State().arena.Take(static_cast<size_t>(length)));
  if (length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
  return {copy, length};
}

// Lays the text out as a 4-byte count followed by the characters, with no terminator: "abc" makes
// a 7-byte block. An absent text, with length -1, must be ruled out by the caller.
KdRawHandle MakeCountedText(const Text& text) {
  const KdRawHandle handle = NewHandle(4 + static_cast<size_t>(text.length), false);
  std::memcpy(*handle, &text.length, 4);
  if (text.length > 0) std::memcpy(*handle + 4, text.bytes, static_cast<size_t>(text.length));
  return handle;
}

// The key as the host reads it: the length byte and that many characters.
bool KeyIs(const unsigned char* key, std::string_view text) {
  // The length is compared first, so the characters are read only when the key has as many as
  // `text`.
  return key[0] == text.size() && std::memcmp(key + 1, text.data(), text.size()) == 0;
}

// A reference is the address of a variable or array slot that holds the variant's pointer. It must
// not be null itself, but the pointer in it may be.
Variant* VariantAt(void* reference) { return *static_cast<Variant**>(reference); }

// The variant in an element slot, made on the first attribute set.
Variant* SlotVariant(void* slot) {
  // Bound by reference, so the new variant's address lands in the array element itself. An unset
  // slot must hold null, hence the need for cleared memory in new arrays.
  Variant*& variant = *static_cast<Variant**>(slot);
  if (variant == nullptr) {
    // Arena memory is raw, so the variant is constructed in place to get its defaults, such as
    // length -1 for absent texts.
    variant = std::construct_at(static_cast<Variant*>(State().arena.Take(sizeof(Variant))));
  }
  return variant;
}

// Tracing: FNV-1a over 64-bit words.
using standin::HostFunction;

void Fold(standin::lean::CallTrace* trace, uint64_t word) {
  // The multiplication after each XOR makes the order of the words count, and overflow simply
  // wraps.
  trace->digest = (trace->digest ^ word) * 1099511628211u;
}

// The count goes in first, so that neighbouring texts keep their borders: "ab" then "c" folds
// differently from "a" then "bc".
void FoldBytes(standin::lean::CallTrace* trace, const unsigned char* bytes, size_t count) {
  Fold(trace, count);
  for (size_t k = 0; k < count; ++k) Fold(trace, bytes[k]);
}

// Pointers enter the digest as addresses, so equal digests need equal addresses. After a Rewind,
// the same requests in the same order get the same arena memory again.
uint64_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
uint64_t Word(uint64_t value) { return value; }

// Counts the call, then folds its function number and arguments from left to right. Returns the
// trace so that the caller can add keys or texts, or null when tracing is off.
template <typename... Values>
standin::lean::CallTrace* Note(HostFunction call, Values... values) {
  standin::lean::CallTrace* trace = State().trace;
  if (trace == nullptr) return nullptr;
  ++trace->calls;
  Fold(trace, static_cast<uint64_t>(call));
  (Fold(trace, Word(values)), ...);
  return trace;
}

// A key is noted by its address and its bytes as the host reads them.
void NoteKey(standin::lean::CallTrace* trace, const unsigned char* key) {
  if (trace != nullptr) FoldBytes(trace, key, 1 + size_t{key[0]});
}

// Refuses every question and leaves the caller's output untouched.
int32_t AnswerApplicationKind(uint32_t, int32_t, int32_t*, void*) { return kArgumentError; }

void* InterfaceTable() {
  // Shared by both table getters and alive for the whole program. The entries before the
  // application-kind one stay null.
  static void* table[kApplicationKindTableIndex + 1] = {};
  table[kApplicationKindTableIndex] = reinterpret_cast<void*>(&AnswerApplicationKind);
  return table;
}

// The host object that the exports hand their calls to: one function of each export's
// name and signature, all inlined into the exports.
struct LeanHost {
  // The function number and the arguments go unused, because the functions below note their own
  // calls.
  template <typename Result, typename Body, typename Arguments>
  static Result Serve(standin::HostFunction, Body body, Arguments) {
    LeanHost host;
    return body(host);
  }

  static int32_t PStrCmp(const unsigned char* left, const unsigned char* right) {
    Note(HostFunction::PStrCmp, left, right);
    // Compares the shared length first, then lets the shorter string sort first: "ab" against
    // "abc" ties on two bytes and answers 2 - 3 = -1.
    const unsigned length = left[0] < right[0] ? left[0] : right[0];
    if (const int order = std::memcmp(left + 1, right + 1, length)) return order;
    return static_cast<int32_t>(left[0]) - static_cast<int32_t>(right[0]);
  }

  static KdRawHandle DSNewHClr(size_t size) {
    Note(HostFunction::DSNewHClr, size);
    return NewHandle(size, true);
  }

  static KdRawHandle DSNewHandle(size_t size) {
    if (auto* trace = Note(HostFunction::DSNewHandle, size)) {
      trace->newHandleSizes.push_back(size);
    }
    return NewHandle(size, false);
  }

  // The handle keeps its address while its data moves to a new block, so data pointers read from
  // it earlier go stale. Growing from 8 to 20 bytes copies 8 and leaves the other 12 unset.
  static int32_t DSSetHandleSize(KdRawHandle handle, size_t size) {
    Note(HostFunction::DSSetHandleSize, handle, size);
    if (handle == nullptr) return kArgumentError;
    auto* header = reinterpret_cast<BlockHeader*>(handle);
    // Only the data of this second handle is used; its own header lies idle until the rewind.
    const KdRawHandle grown = NewHandle(size, false);
    std::memcpy(*grown, header->data, std::min(size, header->size));
    header->data = *grown;
    header->size = size;
    return 0;
  }

  // Every handle lives until the next rewind.
  static int32_t DSDisposeHandle(KdRawHandle handle) {
    Note(HostFunction::DSDisposeHandle, handle);
    return handle != nullptr ? 0 : kArgumentError;
  }

  static int32_t KdVariantPStrSetUI32Attr(void* slot, const unsigned char* key,
                                          uint32_t value) {
    NoteKey(Note(HostFunction::KdVariantPStrSetUI32Attr, slot, key, uint64_t{value}), key);
    if (slot == nullptr || key == nullptr) return kArgumentError;
    Variant* variant = SlotVariant(slot);
    if (KeyIs(key, "id")) {
      variant->hasId = true;
      variant->id = value;
    } else if (KeyIs(key, "g")) {
      variant->hasGlyph = true;
      variant->glyph = value;
    }
    // Other keys are accepted without being stored, though the slot has its variant by now.
    return 0;
  }

  static int32_t KdVariantPStrGetUI32Attr(void* variant, const unsigned char* key,
                                          uint32_t* value) {
    if (auto* trace = Note(HostFunction::KdVariantPStrGetUI32Attr, VariantAt(variant), key,
                           value != nullptr ? uint64_t{*value} : ~uint64_t{0})) {
      NoteKey(trace, key);
    }
    const Variant* read = VariantAt(variant);
    if (read == nullptr || value == nullptr) return kArgumentError;
    // An attribute that is unknown or not set leaves `*value` as the caller had it.
    if (!KeyIs(key, "displayFilter") || !read->hasDisplayFilter) return kNoSuchAttribute;
    *value = read->displayFilter;
    return 0;
  }

  static int32_t KdVariantPStrSetStringAttr(void* slot, const unsigned char* key,
                                            KdRawHandle text) {
    const unsigned char* block = text != nullptr ? *text : nullptr;
    int32_t length = 0;
    if (block != nullptr) std::memcpy(&length, block, 4);
    if (auto* trace = Note(HostFunction::KdVariantPStrSetStringAttr, slot, key, text)) {
      NoteKey(trace, key);
      if (block != nullptr) FoldBytes(trace, block + 4, static_cast<size_t>(length));
    }
    // Checked before the slot is touched, so a refused call never creates a variant.
    if (slot == nullptr || key == nullptr || block == nullptr || length < 0) {
      return kArgumentError;
    }
    // Copied, since the caller may resize or refill its handle afterwards. Keys other than "n"
    // answer 0 and leave the slot as it was.
    if (KeyIs(key, "n")) SlotVariant(slot)->name = CopyText(block + 4, length);
    return 0;
  }

  static int32_t KdVariantPStrGetStringAttr(void* variant, const unsigned char* key,
                                            KdRawHandle* text) {
    if (auto* trace = Note(HostFunction::KdVariantPStrGetStringAttr, VariantAt(variant), key,
                           text != nullptr ? *text : nullptr)) {
      NoteKey(trace, key);
    }
    const Variant* read = VariantAt(variant);
    if (read == nullptr || text == nullptr) return kArgumentError;
    const Text* found = KeyIs(key, "n")           ? &read->name
                        : KeyIs(key, "orig")      ? &read->baseName
                        : KeyIs(key, "typeClass") ? &read->typeClass
                                                  : nullptr;
    // Three outcomes: an absent text answers 90 and leaves `*text` alone, a null one answers 0
    // with a null handle, and a present one, even if empty, answers 0 with a new handle.
    if (found == nullptr || (found->length < 0 && !found->null)) return kNoSuchAttribute;
    *text = found->null ? nullptr : MakeCountedText(*found);
    return 0;
  }

  static int32_t GetIOControlOpenSessionsEx(uint32_t applicationReference,
                                            const unsigned char* controlType, void* attributes,
                                            uint32_t one, KdRawHandle* sessions) {
    Note(HostFunction::GetIOControlOpenSessionsEx, uint64_t{applicationReference}, controlType,
         attributes, uint64_t{one}, sessions != nullptr ? *sessions : nullptr);
    if (sessions == nullptr) return kArgumentError;
    *sessions = State().sessions;
    // The list is handed out even when the status is a failure, and it is the same handle on each
    // call, not a copy.
    return State().sessionStatus;
  }

  static void* GetCInterfaceFunctionTable() {
    Note(HostFunction::GetCInterfaceFunctionTable);
    return InterfaceTable();
  }

  static void* GetCIntVIServerFuncs() {
    Note(HostFunction::GetCIntVIServerFuncs);
    return InterfaceTable();
  }

  // No application reference has a target here.
  static int32_t TargetURL(uint32_t applicationReference, KdRawHandle* text) {
    Note(HostFunction::TargetURL, uint64_t{applicationReference});
    if (text != nullptr) *text = nullptr;
    return kArgumentError;
  }
};

}  // namespace

IVINAMES_DEFINE_HOST_EXPORTS(LeanHost)

namespace standin {

hostbind::VariantRef MakeControlAttributes(std::optional<uint32_t> displayFilter,
                                           std::optional<std::string> typeClass) {
  HostState& state = State();
  Variant& control = state.controls.emplace_back();
  control.hasDisplayFilter = displayFilter.has_value();
  // The 0 is never read back: the flag above makes the getter answer 90 first.
  control.displayFilter = displayFilter.value_or(0);
  if (typeClass.has_value()) {
    // The string is moved to its lasting place before its characters are pointed to; pointing into
    // the parameter would dangle on return.
    const std::string& text = state.controlTexts.emplace_back(std::move(*typeClass));
    control.typeClass = {reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int32_t>(text.size())};
  }
  return hostbind::VariantRef{&control};
}

void SetOpenSessions(const std::vector<Session>& sessions, int32_t status) {
  HostState& state = State();
  // Comes first, as it invalidates all earlier handles and row variants, the previous session list
  // included.
  state.arena.Back({});
  state.sessions = NewHandle(hostbind::NameArrayBytes(sessions.size()), true);
  state.sessionStatus = status;
  const auto count = static_cast<int32_t>(sessions.size());
  std::memcpy(*state.sessions, &count, sizeof count);
  // A missing value gives an absent text, while an empty string gives a present text of length 0.
  const auto text = [](const std::optional<std::string>& value) {
    if (!value.has_value()) return Text{};
    return CopyText(reinterpret_cast<const unsigned char*>(value->data()),
                    static_cast<int32_t>(value->size()));
  };
  for (size_t k = 0; k < sessions.size(); ++k) {
    Variant* variant =
        std::construct_at(static_cast<Variant*>(state.arena.Take(sizeof(Variant))));
    variant->name = sessions[k].nullName ? Text{.null = true} : text(sessions[k].name);
    variant->baseName = text(sessions[k].baseName);
    // The count sits at offset 0 and element k at 8 + 8k, so the third pointer is at 24. An
    // element's address then serves as a variant reference.
    std::memcpy(*state.sessions + 8 + 8 * k, &variant, sizeof variant);
  }
  // Marked after the last text is copied, or a Rewind would let new handles overwrite part of the
  // sessions.
  state.afterSessions = state.arena.Here();
}

}  // namespace standin

namespace standin::lean {

void Rewind() { State().arena.Back(State().afterSessions); }

size_t ArenaBytes() { return State().arena.Bytes(); }

void Trace(CallTrace* trace) { State().trace = trace; }

// The row must be below the array's count, which isn't checked. The name is a view into the arena,
// so it must be used before the next rewind.
Row ReadRow(hostbind::HostHandle array, size_t row) {
  const Variant* variant = nullptr;
  std::memcpy(&variant, array.Block() + 8 + 8 * row, sizeof variant);
  // No attribute was ever set in this slot, so the row reads as empty.
  if (variant == nullptr) return {};
  Row read;
  read.hasName = variant->name.length >= 0;
  if (read.hasName) {
    read.name = std::string_view(reinterpret_cast<const char*>(variant->name.bytes),
                                 static_cast<size_t>(variant->name.length));
  }
  read.hasId = variant->hasId;
  read.id = variant->id;
  read.hasGlyph = variant->hasGlyph;
  read.glyph = variant->glyph;
  return read;
}

}  // namespace standin::lean
