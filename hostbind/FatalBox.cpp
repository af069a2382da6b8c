// The fatal boxes of host binding, built without allocating: they may be needed when
// nothing else can be relied on.
#include "hostbind/FatalBox.h"

#include "platform/Platform.h"

#include <cstdio>

namespace hostbind {

void FatalNoHostModule() {
  platform::FatalError("kandrov.lib was not called from a Kandro process.");
}

void UnresolvedHostFunctionText(const char* name, char (&text)[kFatalTextBytes]) {
  // snprintf stops at the buffer's end and always terminates the text.
  std::snprintf(text, sizeof text, "%s\"%s\"%s",
                "kandrov.lib was unable to locate a suitable location to resolve ", name,
                ". This may happen when too many instances of Kandro have been loaded "
                "into the same process.");
}

void FatalUnresolvedHostFunction(const char* name) {
  char text[kFatalTextBytes];
  UnresolvedHostFunctionText(name, text);
  platform::FatalError(text);
}

}  // namespace hostbind
