// "AZNewHandle", by whose presence among a main program's exports the system takes that
// program as the host. Never called.
#include "hostbind/HostSignatures.h"
#include "tools/Exported.h"

extern "C" IVINAMES_EXPORTED KdRawHandle AZNewHandle(size_t) { return nullptr; }
