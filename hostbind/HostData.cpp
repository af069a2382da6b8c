// The host's data forms: the key constants, counted text and the NameArray layout.
#include "hostbind/HostData.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace hostbind {
namespace {

// Each array holds exactly the bytes the host receives, length byte first. The name,
// glyph and flag keys say length 1 and keep the rest of the word and a NUL behind it:
// the host reads them as the one-letter keys "n", "g" and "f".
constexpr unsigned char kControlTypeBytes[] = {0x03, 'I', 'V', 'I'};
constexpr unsigned char kIdKeyBytes[] = {0x02, 'i', 'd'};
constexpr unsigned char kDisplayFilterKeyBytes[] = {0x0D, 'd', 'i', 's', 'p', 'l', 'a', 'y',
                                                    'F',  'i', 'l', 't', 'e', 'r'};
constexpr unsigned char kTypeClassKeyBytes[] = {0x09, 't', 'y', 'p', 'e',
                                                'C',  'l', 'a', 's', 's'};
constexpr unsigned char kNameKeyBytes[] = {0x01, 'n', 'a', 'm', 'e', 0x00};
constexpr unsigned char kGlyphKeyBytes[] = {0x01, 'g', 'l', 'y', 'p', 'h', 0x00};
constexpr unsigned char kFlagKeyBytes[] = {0x01, 'f', 'l', 'a', 'g', 0x00};
constexpr unsigned char kBaseNameKeyBytes[] = {0x04, 'o', 'r', 'i', 'g'};

constexpr size_t kCountBytes = sizeof(int32_t);
constexpr size_t kArrayHeaderBytes = 8;
constexpr size_t kSlotBytes = 8;

unsigned char* SlotAddress(HostHandle array, size_t index) {
  return array.Block() + kArrayHeaderBytes + kSlotBytes * index;
}

}  // namespace

constinit const PStr kControlType{kControlTypeBytes};
constinit const PStr kIdKey{kIdKeyBytes};
constinit const PStr kDisplayFilterKey{kDisplayFilterKeyBytes};
constinit const PStr kTypeClassKey{kTypeClassKeyBytes};
constinit const PStr kNameKey{kNameKeyBytes};
constinit const PStr kGlyphKey{kGlyphKeyBytes};
constinit const PStr kFlagKey{kFlagKeyBytes};
constinit const PStr kBaseNameKey{kBaseNameKeyBytes};

void FreeDeleter::operator()(char* text) const { std::free(text); }

namespace {

// The one reading of a counted text handle: a null handle, or one without a block, is no
// text; otherwise keep(characters, count) takes the text, and the handle is released
// whatever keep managed (as `handle` goes: its status tells the caller nothing it could
// act on, the text is taken). A negative count is the empty text, never a wrapped-around
// size. Returns 0, or 2 when the text could not be kept.
template <typename Keep>
HostStatus TakeCounted(UniqueHostHandle handle, Keep keep) {
  if (!handle.Get().HasBlock()) return kHostDone;
  const unsigned char* block = handle.Get().Block();
  int32_t count = 0;
  std::memcpy(&count, block, kCountBytes);
  const char* characters = reinterpret_cast<const char*>(block + kCountBytes);
  return keep(characters, static_cast<size_t>(count < 0 ? 0 : count)) ? kHostDone
                                                                         : kHostOutOfMemory;
}

}  // namespace

HostStatus HostHandleTraits::Close(HostHandle handle) { return DSDisposeHandle(handle); }

HostStatus TakeHostText(OwnedText* text, UniqueHostHandle handle) {
  text->reset();
  return TakeCounted(std::move(handle), [text](const char* characters, size_t count) {
    char* copy = static_cast<char*>(std::malloc(count + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, characters, count);
    copy[count] = '\0';
    text->reset(copy);
    return true;
  });
}

HostStatus AppendHostText(std::string* text, bool* found, UniqueHostHandle handle) {
  *found = handle.Get().HasBlock();
  return TakeCounted(std::move(handle), [text](const char* characters, size_t count) {
    try {
      // As far as the first NUL, as the NUL-terminated copy of TakeHostText reads.
      text->append(characters, strnlen(characters, count));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  });
}

HostHandle WithBlockOrNone(HostHandle made) {
  if (!made || made.HasBlock()) return made;
  DSDisposeHandle(made);  // its status changes nothing: the handle is not used
  return HostHandle{};
}

VariantSlot NameArraySlot(HostHandle array, size_t index) {
  return VariantSlot{SlotAddress(array, index)};
}

int32_t NameArrayCount(HostHandle array) {
  int32_t count = 0;
  std::memcpy(&count, array.Block(), kCountBytes);
  return count;
}

void SetNameArrayCount(HostHandle array, int32_t count) {
  std::memcpy(array.Block(), &count, kCountBytes);
}

VariantRef NameArrayElement(HostHandle array, size_t index) {
  VariantRef element;
  std::memcpy(&element.value, SlotAddress(array, index), sizeof element.value);
  return element;
}

}  // namespace hostbind
