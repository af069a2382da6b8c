// The host functions as the stand-in host names and counts them, made from the
// one list of their signatures (IVINAMES_HOST_FUNCTIONS): an enumerator for each, in the
// list's order, and its export name.
#pragma once

#include "hostbind/HostSignatures.h"

#include <iterator>
#include <string_view>

namespace standin {

#define IVINAMES_HOST_FUNCTION_ENUMERATOR(Result, Name, Parameters, Arguments) Name,
enum class HostFunction : int { IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_FUNCTION_ENUMERATOR) };
#undef IVINAMES_HOST_FUNCTION_ENUMERATOR

#define IVINAMES_HOST_FUNCTION_NAME(Result, Name, Parameters, Arguments) #Name,
inline constexpr std::string_view kHostFunctionNames[] = {
    IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_FUNCTION_NAME)};
#undef IVINAMES_HOST_FUNCTION_NAME

inline constexpr int kHostFunctionCount = static_cast<int>(std::size(kHostFunctionNames));

// The export name, which the call log, the failure rules and the gates go by.
constexpr std::string_view NameOf(HostFunction function) {
  return kHostFunctionNames[static_cast<int>(function)];
}

}  // namespace standin
