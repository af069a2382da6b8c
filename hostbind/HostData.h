// The host's data forms, each with a small type of its own so that a handle, the address
// of an array element slot, a variant reference and a key cannot be mixed up.
//
//  HostHandle    a block owned by the host's memory manager (pointer to pointer);
//                UniqueHostHandle owns one that the system releases itself.
//  PStr          a length-prefixed 8-bit string, passed by the address of its length byte.
//  VariantRef    an opaque, pointer-sized host value carrying named attributes.
//  VariantSlot   the address of one element slot of a NameArray.
//  NameArray     a zero-filled host handle: int32 count, 4 reserved bytes, then one
//                8-byte variant slot per element from byte 8 on.
//  Counted text  a HostHandle holding an int32 byte count and the characters.
#pragma once

#include "hostbind/HostSignatures.h"
#include "hostbind/HostStatus.h"
#include "platform/UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hostbind {

struct HostHandle {
  KdRawHandle raw = nullptr;

  explicit operator bool() const { return raw != nullptr; }
  // A handle whose block pointer is null holds nothing to read or write: wherever the
  // host hands one out, it counts as the null handle (and is released when it is the
  // system's to release).
  bool HasBlock() const { return raw != nullptr && *raw != nullptr; }
  unsigned char* Block() const { return *raw; }
  bool operator==(const HostHandle&) const = default;
};

// A handle that the system made or was given to keep, released with DSDisposeHandle
// when its owner goes; Reset() releases it at once and returns the host's status.
// Arrays handed to the host and handles the host keeps are plain HostHandles.
struct HostHandleTraits {
  using Handle = HostHandle;
  static constexpr HostHandle Invalid() { return HostHandle{}; }
  static HostStatus Close(HostHandle handle);
};
using UniqueHostHandle = platform::UniqueHandle<HostHandleTraits>;

struct PStr {
  const unsigned char* bytes;  // the length byte, then the characters

  uint8_t Length() const { return bytes[0]; }
  const unsigned char* Characters() const { return bytes + 1; }
};

struct VariantRef {
  void* value = nullptr;
};

struct VariantSlot {
  void* address = nullptr;
};

// The system's PStr constants, byte for byte as the host receives them. The name, glyph
// and flag keys keep their length byte 1 and the bytes behind the first letter.
extern const PStr kControlType;       // 03 "IVI"
extern const PStr kIdKey;             // 02 "id"
extern const PStr kDisplayFilterKey;  // 0D "displayFilter"
extern const PStr kTypeClassKey;      // 09 "typeClass"
extern const PStr kNameKey;           // 01 "name" 00
extern const PStr kGlyphKey;          // 01 "glyph" 00
extern const PStr kFlagKey;           // 01 "flag" 00
extern const PStr kBaseNameKey;       // 04 "orig"

// NUL-terminated text owned by the system, copied out of a counted text handle; null
// when there is no text.
struct FreeDeleter {
  void operator()(char* text) const;
};
using OwnedText = std::unique_ptr<char, FreeDeleter>;

// Turns a counted text handle, which it takes, into owned text. A null handle, or one
// without a block, gives null text and status 0; a negative length prefix gives the
// empty text; a failed allocation gives null text and returns 2.
HostStatus TakeHostText(OwnedText* text, UniqueHostHandle handle);

// The same, appending the text, as far as its first NUL, to `text`: no copy besides the
// string's own. `found` tells whether there was a text (a null or blockless handle adds
// nothing and returns 0); 2 when the text could not be appended.
HostStatus AppendHostText(std::string* text, bool* found, UniqueHostHandle handle);

// A handle that the system had the host make (DSNewHClr, DSNewHandle), as the system may
// write into it: one that came without a block is given back at once and answered as
// null, as when memory ran out.
HostHandle WithBlockOrNone(HostHandle made);

// NameArray layout helpers.
constexpr size_t NameArrayBytes(size_t slots) { return 8 * slots + 16; }
VariantSlot NameArraySlot(HostHandle array, size_t index);
int32_t NameArrayCount(HostHandle array);
void SetNameArrayCount(HostHandle array, int32_t count);
// The variant reference stored in element `index` (as the host's session list holds).
VariantRef NameArrayElement(HostHandle array, size_t index);

}  // namespace hostbind
