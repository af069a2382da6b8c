// What the marking host answers: every host function returns a mark that names the
// module (its id) and the function, so that a test of the binding sees both which
// module a call reached and that it reached the right function there. Functions that
// return a pointer return the mark as an address.
#pragma once

#include "tools/host/HostFunctionList.h"

#include <cstdint>

namespace standin {

constexpr int32_t HostMark(int32_t module, HostFunction function) {
  return module * 100 + static_cast<int32_t>(function) + 1;
}

}  // namespace standin
