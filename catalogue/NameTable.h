// One flat hash table of names, behind both look-ups by name: a published list's groups
// (PublishedList.h) and sorted sessions' base names (SortedSessions.h).
//
// Values are found by their name's folded hash (FoldedNameHash.h, so names equal
// ignoring case find each other) with linear probing in a power of two at most half
// full. Each slot keeps the hash's high half beside its value, so that a probe that
// meets another name rarely reads that name; the name itself is the value's to give
// (`nameOf`), as each user keeps its names elsewhere. A value says whether its slot is in
// use (`Used()`): a default value marks a free slot.
#pragma once

#include "catalogue/CaseFold.h"
#include "catalogue/FoldedNameHash.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace catalogue {

template <typename Value>
class NameTable {
 public:
  static uint64_t HashOf(std::string_view name) { return FoldedNameHash()(name); }

  // Room for `count` values, every slot free.
  void Reserve(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }
  bool empty() const { return slots_.empty(); }

  // `value` under `hash`; the table has room (Reserve) and the value is in use.
  void Add(uint64_t hash, const Value& value) {
    size_t index = hash & Mask();
    while (slots_[index].value.Used()) index = (index + 1) & Mask();
    slots_[index] = Slot{CheckOf(hash), value};
  }

  // The value whose name equals `name` ignoring case, or null; `hash` is HashOf(name).
  template <typename NameOf>
  const Value* Find(std::string_view name, uint64_t hash, NameOf nameOf) const {
    const uint32_t check = CheckOf(hash);
    for (size_t index = hash & Mask(); slots_[index].value.Used(); index = (index + 1) & Mask()) {
      const Slot& slot = slots_[index];
      if (slot.check != check) continue;
      const std::string_view candidate = nameOf(slot.value);
      if (EqualIgnoringCase(candidate.data(), candidate.size(), name.data(), name.size())) {
        return &slot.value;
      }
    }
    return nullptr;
  }

  // For many look-ups in a row (LookUpAhead, PublishedList.h): the slot a look-up of
  // `hash` reads first, fetched ahead; and that slot's value when it is in use under the
  // same check, which the look-up will most likely read next (null otherwise). Always
  // inlined: a call that only prefetches is free of side effects to the compiler, which
  // would drop it and the prefetch with it.
  [[gnu::always_inline]] void FetchSlot(uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & Mask()]);
  }
  [[gnu::always_inline]] const Value* FirstCandidate(uint64_t hash) const {
    const Slot& slot = slots_[hash & Mask()];
    return slot.value.Used() && slot.check == CheckOf(hash) ? &slot.value : nullptr;
  }

 private:
  struct Slot {
    uint32_t check = 0;
    Value value{};
  };
  static uint32_t CheckOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  size_t Mask() const { return slots_.size() - 1; }

  std::vector<Slot> slots_;
};

}  // namespace catalogue
