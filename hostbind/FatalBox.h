// The two fatal error boxes of host binding. Neither returns: the box is shown
// (task-modal, "Fatal Error", error icon) and the process ends with exit code 1.
#pragma once

#include <cstddef>

namespace hostbind {

// No host module could be found for the calling thread.
[[noreturn]] void FatalNoHostModule();

// The host function `name` could not be resolved or had no slot to be kept in.
[[noreturn]] void FatalUnresolvedHostFunction(const char* name);

// The text of the second box for `name`. Holds the full text for every host function's
// name; a longer name is cut short, never written past the buffer.
constexpr size_t kFatalTextBytes = 256;
void UnresolvedHostFunctionText(const char* name, char (&text)[kFatalTextBytes]);

}  // namespace hostbind
