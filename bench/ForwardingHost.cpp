// The benchmark program's own host exports: a minimal PStrCmp and the marker that makes
// the system take the program as the host.
#include "bench/ForwardingHost.h"

#include "platform/Platform.h"
#include "tools/Exported.h"

#include <cstring>

namespace {

constexpr unsigned char kLeftBytes[] = "\x05" "DMM12";
constexpr unsigned char kRightBytes[] = "\x05" "DMM13";

}  // namespace

extern "C" {

IVINAMES_EXPORTED int32_t PStrCmp(const unsigned char* left, const unsigned char* right) {
  const unsigned length = left[0] < right[0] ? left[0] : right[0];
  if (const int order = std::memcmp(left + 1, right + 1, length)) return order;
  return static_cast<int32_t>(left[0]) - static_cast<int32_t>(right[0]);
}

// Never called: only its presence is looked for.
IVINAMES_EXPORTED KdRawHandle AZNewHandle(size_t) { return nullptr; }

}  // extern "C"

namespace bench {

const hostbind::PStr kForwardLeft{kLeftBytes};
const hostbind::PStr kForwardRight{kRightBytes};

PStrCmpFunction DirectPStrCmp() {
  return reinterpret_cast<PStrCmpFunction>(
      platform::FindExport(platform::MainModule(), "PStrCmp"));
}

}  // namespace bench
