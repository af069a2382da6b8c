/*
 * Finds each host function once, by its own name, among the main program's exports and hands out
 * the same table on later calls.
 */
#include "tools/host/ExportTable.h"

#include "platform/Platform.h"

namespace standin {

const ExportTable& ProgramExports() {
  static const ExportTable table = [] {
    const platform::Module main = platform::MainModule();
    ExportTable found{};
#define IVINAMES_FIND_EXPORT(Result, Name, Parameters, Arguments) \
  found.Name = reinterpret_cast<Name##Function>(platform::FindExport(main, #Name));
    IVINAMES_HOST_FUNCTIONS(IVINAMES_FIND_EXPORT)
#undef IVINAMES_FIND_EXPORT
    return found;
  }();
  return table;
}

}  // namespace standin
