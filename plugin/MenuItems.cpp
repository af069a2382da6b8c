// GetIOControlRtClickMenuItems: the two items the system adds to the control's
// right-click menu, known to the host by their identifiers 6 and 7.
#include "backend/ExportBoundary.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <cstdint>

namespace {

// Menu flags under which the control takes no items.
constexpr uintptr_t kNoItemsMask = 0x01 | 0x08;
constexpr uint32_t kItemIdentifiers[] = {6, 7};
constexpr uint32_t kItemFlag = 2;

hostbind::Answer GiveMenuItems(uintptr_t menuFlags, KdRawHandle* result) {
  if (result == nullptr) return hostbind::kAnswerNoResultPointer;
  // Only the low 8 bits carry the flags; the rest of the register is not the host's.
  if ((menuFlags & 0xFF & kNoItemsMask) != 0) return hostbind::kAnswerDone;

  constexpr size_t kItems = sizeof kItemIdentifiers / sizeof kItemIdentifiers[0];
  // The array is the host's once it is stored through `result`.
  const hostbind::HostHandle items =
      hostbind::WithBlockOrNone(hostbind::DSNewHClr(hostbind::NameArrayBytes(kItems)));
  if (!items) return hostbind::kAnswerOutOfMemory;
  *result = items.raw;
  hostbind::SetNameArrayCount(items, static_cast<int32_t>(kItems));
  for (size_t i = 0; i < kItems; ++i) {
    const hostbind::VariantSlot slot = hostbind::NameArraySlot(items, i);
    hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kIdKey, kItemIdentifiers[i]);
    hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kFlagKey, kItemFlag);
  }
  return hostbind::kAnswerDone;
}

}  // namespace

extern "C" uint32_t GetIOControlRtClickMenuItems(void*, void*, void*, void*, void*,
                                                 uintptr_t menuFlags, KdRawHandle* result) {
  return static_cast<uint32_t>(backend::ExportBoundary(
      hostbind::kAnswerOutOfMemory, [&] { return GiveMenuItems(menuFlags, result); }));
}
