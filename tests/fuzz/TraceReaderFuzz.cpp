// The trace reader on any bytes: one record a line, each holding exactly the line it
// came from, and a summary that counts every line and never claims more requests, runs
// or bindings than there are lines; its folds of the worker runs and the bindings hold
// every run that ended and every binding, each once. Beside it, any text written into a
// trace line by the plug-in's own writer reads back as the very bytes it was made of,
// unless the line was cut at its bound.
#include "diagnostics/Line.h"
#include "diagnostics/TraceRecord.h"
#include "tools/inspector/TraceSummary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s, on: \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<diagnostics::TraceRecord> records = diagnostics::ParseTraceText(text);
  std::string joined;
  for (const diagnostics::TraceRecord& record : records) joined += record.raw;
  if (joined != text) Fail("the records do not hold the text", text);

  const inspector::TraceSummary summary = inspector::SummarizeTrace(records);
  if (summary.lines != records.size()) Fail("a line not counted", text);
  size_t events = 0;
  for (const inspector::TraceProcess& process : summary.processes) {
    size_t requests = 0;
    for (const inspector::TraceRequests& mode : process.requests) requests += mode.count;
    events += requests + process.workers.size() + process.bindings.size() + process.steps.size();
    if (process.lines > summary.lines) Fail("a process with more lines than the file", text);
    size_t ended = 0, folded = 0;
    for (const inspector::TraceWorkerRun& run : process.workers) ended += run.ms ? 1 : 0;
    for (const inspector::TraceFold& task : process.tasks) folded += task.count;
    size_t bindings = 0;
    for (const inspector::TraceBindingFold& fold : process.bindingFolds) bindings += fold.count;
    if (folded < ended || folded > process.workers.size() ||
        bindings != process.bindings.size()) {
      Fail("a fold that does not hold its events", text);
    }
  }
  if (events > summary.lines) Fail("more events than lines", text);

  diagnostics::Line line("bind");
  line.Text("library", text).Number("error", 126);
  const std::string written(line.Finish());
  const diagnostics::TraceRecord read = diagnostics::ParseTraceRecord(written);
  const bool cut = written.find("...\r\n") != std::string::npos;
  if (!cut && (!read.problem.empty() || read.Field("library") != text || read.event != "bind")) {
    Fail("a written line does not read back", written);
  }
  if (read.Field("pid").empty()) Fail("a written line without its stamp", written);
  return 0;
}
