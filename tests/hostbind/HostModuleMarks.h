// What the test host modules answer: every host function returns a mark that names the
// module (its id) and the function, so a test sees both which module a call reached and
// that it reached the right function there. Functions that return a pointer return the
// mark as an address.
#pragma once

#include <cstdint>

namespace hostbind_test {

// The thirteen host functions, in the order of CallEveryHostFunction.
enum HostFunction : int32_t {
  kPStrCmp = 1,
  kDSNewHClr,
  kGetCIntVIServerFuncs,
  kDSSetHandleSize,
  kGetCInterfaceFunctionTable,
  kDSNewHandle,
  kGetIOControlOpenSessionsEx,
  kKdVariantPStrSetUI32Attr,
  kKdVariantPStrGetUI32Attr,
  kDSDisposeHandle,
  kKdVariantPStrSetStringAttr,
  kTargetURL,
  kKdVariantPStrGetStringAttr,
};
constexpr int kHostFunctionCount = 13;

constexpr int32_t HostMark(int32_t module, int32_t function) {
  return module * 100 + function;
}

}  // namespace hostbind_test
