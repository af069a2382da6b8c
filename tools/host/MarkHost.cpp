// The marking host: the host functions each answer their mark (HostMarks.h)
// and do nothing else. Built into the binding tests' host modules and into the test
// programs that play a host's main program, which differ only in their id, their image
// version and their marker export; besides the host functions it exports "HostModuleId"
// and "HostModuleVersion" (the version it was linked with, as the image-version word
// holds it). HOST_MODULE_ID, HOST_MODULE_MAJOR and HOST_MODULE_MINOR come from the build.
#include "tools/host/HostExports.h"
#include "tools/host/HostMarks.h"

#include <type_traits>

namespace {

constexpr int32_t kId = HOST_MODULE_ID;

struct MarkHost {
  template <typename Result, typename Body, typename Arguments>
  static Result Serve(standin::HostFunction function, Body, Arguments) {
    const int32_t mark = standin::HostMark(kId, function);
    if constexpr (std::is_pointer_v<Result>) {
      return reinterpret_cast<Result>(static_cast<uintptr_t>(mark));
    } else {
      return mark;
    }
  }
};

}  // namespace

IVINAMES_DEFINE_HOST_EXPORTS(MarkHost)

extern "C" IVINAMES_EXPORTED int32_t HostModuleId(void) { return kId; }
extern "C" IVINAMES_EXPORTED uint32_t HostModuleVersion(void) {
  return HOST_MODULE_MAJOR | static_cast<uint32_t>(HOST_MODULE_MINOR) << 16;
}
