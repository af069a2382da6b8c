// `trace FILE`: a support trace read back and summarised (TraceSummary.h), for a
// person or, with --json, as one envelope.
#include <cstdio>

#include "diagnostics/TraceRecord.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/TraceSummary.h"

namespace inspector {
namespace {

std::string Ms(std::optional<double> ms) {
  if (!ms) return "no end";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", *ms);
  return text;
}

const char* LoadErrorMeaning(const std::string& code) {
  if (code == "126") return "not found, or a library it needs is missing";
  if (code == "193") return "not a 64-bit library";
  if (code == "5") return "access denied";
  return "the system's error code";
}

nlohmann::json OrNull(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

nlohmann::json ProcessJson(const TraceProcess& p) {
  nlohmann::json requests = nlohmann::json::array();
  for (const TraceRequests& r : p.requests) {
    requests.push_back({{"mode", r.mode},
                        {"count", r.count},
                        {"statuses", r.statuses},
                        {"totalMs", r.totalMs},
                        {"slowestMs", r.slowestMs},
                        {"slowestAt", r.slowestAt},
                        {"slowestStage", r.slowestStage.empty() ? nlohmann::json()
                                                                : nlohmann::json(r.slowestStage)},
                        {"slowestStageMs", r.slowestStageMs}});
  }
  nlohmann::json workers = nlohmann::json::array();
  for (const TraceWorkerRun& w : p.workers) {
    workers.push_back({{"name", JsonText(w.name)}, {"at", w.at}, {"ms", OrNull(w.ms)},
                       {"status", JsonText(w.status)}, {"entries", JsonText(w.entries)}});
  }
  nlohmann::json bindings = nlohmann::json::array();
  for (const TraceBinding& b : p.bindings) {
    bindings.push_back({{"library", JsonText(b.library)}, {"at", b.at},
                        {"path", JsonText(b.path)}, {"version", JsonText(b.version)},
                        {"description", JsonText(b.description)}, {"error", JsonText(b.error)},
                        {"missing", JsonText(b.missing)}, {"ms", OrNull(b.ms)}});
  }
  nlohmann::json steps = nlohmann::json::array();
  for (const TraceStep& s : p.steps) {
    steps.push_back({{"name", JsonText(s.name)}, {"at", s.at}, {"ms", OrNull(s.ms)},
                     {"status", JsonText(s.status)}});
  }
  nlohmann::json incomplete = nlohmann::json::array();
  for (const TraceIncomplete& i : p.incomplete) {
    incomplete.push_back({{"kind", i.kind}, {"from", i.fromAt}, {"to", i.toAt},
                          {"spanMs", i.spanMs}, {"answers", i.answers}, {"ended", i.ended}});
  }
  nlohmann::json releases = nlohmann::json::array();
  for (const std::string& r : p.releases) releases.push_back(JsonText(r));
  nlohmann::json cuts = nlohmann::json::array();
  for (const std::string& c : p.cuts) cuts.push_back(JsonText(c));
  return {{"pid", p.pid},          {"date", p.date},         {"utc", p.utc},
          {"plugin", JsonText(p.plugin)}, {"version", JsonText(p.version)},
          {"build", JsonText(p.build)},   {"program", JsonText(p.program)},
          {"from", p.firstAt},     {"to", p.lastAt},         {"lines", p.lines},
          {"requests", requests},  {"workers", workers},     {"bindings", bindings},
          {"steps", steps},        {"incomplete", incomplete}, {"releases", releases},
          {"cuts", cuts},          {"droppedLines", p.droppedLines}};
}

void PrintProcess(const TraceProcess& p) {
  std::printf("Process %lld: %zu lines, %sfrom %s to %s%s\n", static_cast<long long>(p.pid),
              p.lines, p.date.empty() ? "" : (p.date + ", ").c_str(), p.firstAt.c_str(),
              p.lastAt.c_str(), p.utc.empty() ? "" : (" (UTC" + p.utc + ")").c_str());
  if (!p.plugin.empty()) {
    std::printf("  plug-in: %s, version %s\n", p.plugin.c_str(), p.version.c_str());
  } else if (p.date.empty()) {
    std::printf("  plug-in: not named (the trace's start line of this process is missing)\n");
  }
  if (!p.program.empty()) std::printf("  program: %s\n", p.program.c_str());
  if (!p.bindings.empty()) std::printf("  libraries:\n");
  for (const TraceBinding& b : p.bindings) {
    const std::string time = b.ms ? " in " + Ms(b.ms) : "";
    if (!b.error.empty()) {
      std::printf("    %s: NOT LOADED at %s, error %s (%s)\n", b.library.c_str(), b.at.c_str(),
                  b.error.c_str(), LoadErrorMeaning(b.error));
    } else if (!b.missing.empty()) {
      std::printf("    %s: loaded from %s but lacks %s, so it is not used\n", b.library.c_str(),
                  b.path.c_str(), b.missing.c_str());
    } else {
      std::printf("    %s: loaded from %s%s, version %s%s\n", b.library.c_str(), b.path.c_str(),
                  time.c_str(), b.version.c_str(),
                  b.description.empty() ? "" : (", \"" + b.description + "\"").c_str());
    }
  }
  if (!p.steps.empty()) {
    std::string steps;
    for (const TraceStep& s : p.steps) {
      steps += (steps.empty() ? "" : "; ") + s.name + " at " + s.at + ", " + Ms(s.ms) +
               ", status " + s.status;
    }
    std::printf("  warm-up steps: %s\n", steps.c_str());
  }
  if (!p.requests.empty()) std::printf("  requests:\n");
  for (const TraceRequests& r : p.requests) {
    std::string statuses;
    for (const auto& [status, count] : r.statuses) {
      statuses += (statuses.empty() ? "" : ", ") + ("status " + status) + ": " +
                  std::to_string(count);
    }
    std::string slowest = "slowest " + Ms(r.slowestMs) + " at " + r.slowestAt;
    if (!r.slowestStage.empty()) {
      slowest += ", most of it in " + r.slowestStage + " (" + Ms(r.slowestStageMs) + ")";
    }
    std::printf("    mode %lld: %zu (%s), %s in all; %s\n", static_cast<long long>(r.mode),
                r.count, statuses.c_str(), Ms(r.totalMs).c_str(), slowest.c_str());
  }
  if (!p.workers.empty()) std::printf("  worker runs:\n");
  for (const TraceWorkerRun& w : p.workers) {
    std::printf("    %s  %-20s %10s  status %s%s\n", w.at.c_str(), w.name.c_str(),
                Ms(w.ms).c_str(), w.ms ? w.status.c_str() : "none",
                w.entries.empty() ? "" : (", " + w.entries + " entries").c_str());
  }
  if (!p.incomplete.empty()) std::printf("  answers that were not yet the whole list:\n");
  for (const TraceIncomplete& i : p.incomplete) {
    std::printf("    %s to %s: %s, %zu answer%s, %s%s\n", i.fromAt.c_str(), i.toAt.c_str(),
                i.kind.c_str(), i.answers, i.answers == 1 ? "" : "s", Ms(i.spanMs).c_str(),
                i.ended ? "" : ", and the trace ends before the whole list");
  }
  for (const std::string& r : p.releases) std::printf("  release at %s\n", r.c_str());
  for (const std::string& c : p.cuts) {
    std::printf("  source cut at the plug-in's bound: %s (the control shows no more)\n",
                c.c_str());
  }
  if (p.droppedLines > 0) {
    std::printf("  %zu trace line%s dropped: the trace's file did not keep up (the plug-in "
                "went on)\n",
                p.droppedLines, p.droppedLines == 1 ? "" : "s");
  }
}

}  // namespace

int RunTrace(const Options& options, const Report& report) {
  std::string error;
  const std::string path = FullPath(options.traceFile);
  const std::optional<std::string> text = ReadFileBytes(path, "trace file", &error);
  if (!text) return report.Fail(kExitLab, error);
  const TraceSummary summary = SummarizeTrace(diagnostics::ParseTraceText(*text));
  if (report.Json()) {
    nlohmann::json processes = nlohmann::json::array();
    for (const TraceProcess& p : summary.processes) processes.push_back(ProcessJson(p));
    nlohmann::json problems = nlohmann::json::array();
    for (const std::string& problem : summary.problems) problems.push_back(JsonText(problem));
    report.PrintAnswer({{"lines", summary.lines},
                        {"problemLines", summary.problemLines},
                        {"problems", problems},
                        {"processes", processes}});
    return kExitOk;
  }
  std::printf("Trace file %s: %zu lines, %zu process%s\n", path.c_str(), summary.lines,
              summary.processes.size(), summary.processes.size() == 1 ? "" : "es");
  if (summary.problemLines > 0) {
    std::string named;
    for (const std::string& problem : summary.problems) named += "; " + problem;
    report.Note(summary.problemLines == 1
                    ? "1 line is not a whole trace line" + named
                    : std::to_string(summary.problemLines) + " lines are not whole trace lines" +
                          named);
  }
  for (const TraceProcess& p : summary.processes) PrintProcess(p);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace inspector
