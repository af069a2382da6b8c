// The host functions as the program that holds a stand-in host exports them,
// taken from the program's exports once: for calling the host directly, past the
// system's forwarding entries (the benchmarks' floor).
#pragma once

#include "hostbind/HostSignatures.h"

namespace standin {

#define IVINAMES_HOST_TABLE_ENTRY(Result, Name, Parameters, Arguments) Name##Function Name;
struct ExportTable {
  IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_TABLE_ENTRY)
};
#undef IVINAMES_HOST_TABLE_ENTRY

// Null entries where the program exports no such function.
const ExportTable& ProgramExports();

}  // namespace standin
