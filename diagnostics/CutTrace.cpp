// The "cut" line.
#include "diagnostics/CutTrace.h"

namespace diagnostics {
namespace {

const char* NameOf(Source source) {
  switch (source) {
    case Source::LogicalNames: return "logical-names";
    case Source::ModularInstruments: return "modular-instruments";
    case Source::VisaNames: return "visa";
  }
  // Reached only by a value outside the enumerators; the line is still written.
  return "?";
}

}  // namespace

namespace detail {

// TraceCut calls this once the trace is on; 2000000 names cut at kMostSourceEntries give
// "announced=2000000 read=1048576".
void WriteCut(Source source, int64_t announced, int64_t read) noexcept {
  Line line("cut");
  line.Word("source", NameOf(source)).Number("announced", announced).Number("read", read);
  Write(line);
}

}  // namespace detail
}  // namespace diagnostics
