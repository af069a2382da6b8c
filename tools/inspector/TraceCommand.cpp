// `trace FILE`: a support trace read back and summarised (TraceSummary.h), for a
// person or, with --json, as one envelope.
#include <algorithm>
#include <cstdio>
#include <string>

#include "diagnostics/TraceRecord.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/TraceSummary.h"

namespace inspector {
namespace {

// A time as a person reads it: milliseconds, or seconds from ten of them.
std::string Ms(std::optional<double> ms) {
  if (!ms) return "no end";
  char text[32];
  // 9999 prints as "9999.0 ms" and 12345 as "12.3 s".
  if (*ms >= 10000) {
    std::snprintf(text, sizeof text, "%.1f s", *ms / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms", *ms);
  }
  return text;
}

// What a failed load's Windows error code means, in words.
const char* LoadErrorMeaning(const std::string& code) {
  // The code is compared as decimal text, just as the trace gives it, so no number has to be
  // parsed first. A code that is not listed gets the general wording at the end.
  if (code == "126") return "not found, or a library it needs is missing";
  if (code == "193") return "not a 64-bit library: a 32-bit one, or no library at all";
  if (code == "5") return "access denied";
  if (code == "2" || code == "3") return "not found";
  if (code == "1114") return "its start-up code failed";
  return "the system's error code";
}

// A trace value as JSON: a whole number (decimal, or a status in 0x hexadecimal, as its
// signed 32 bits) as a number, a word as text, nothing as null.
nlohmann::json Value(const std::string& text) {
  if (text.empty()) return nullptr;
  // At most ten characters means at most eight digits after the prefix, which fit 32 bits. A bare
  // "0x" does not count as hexadecimal and comes back as text, because its x is no decimal digit.
  const bool hex = text.size() > 2 && text.size() <= 10 && text.rfind("0x", 0) == 0;
  const size_t from = hex ? 2 : (text[0] == '-' ? 1 : 0);
  // A lone "-" has no digit after its sign and stays text.
  if (from == text.size() || text.size() > 19) return JsonText(text);
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const bool digit = (c >= '0' && c <= '9') || (hex && letter);
    if (!digit) return JsonText(text);
  }
  // The cast through 32 bits restores the sign: "0xBFFA4005" is 3220848645 unsigned and becomes
  // -1074118651, the same number that a decimal status would have given.
  if (hex) return static_cast<int32_t>(std::stoul(text.substr(2), nullptr, 16));
  return std::stoll(text);
}

nlohmann::json OrNull(const std::optional<double>& value) {
  // A default-made json is null, so a run or step with no end in the trace differs from one that
  // took 0 ms.
  return value ? nlohmann::json(*value) : nlohmann::json();
}

nlohmann::json StatusCounts(const std::map<std::string, size_t>& statuses) {
  // Started as an object, so that no statuses at all give {} and not null.
  nlohmann::json counts = nlohmann::json::object();
  for (const auto& [status, count] : statuses) counts[Utf8(status)] = count;
  return counts;
}

// Builds each list first and joins them in the return statement at the end. Lists start as arrays,
// so an empty one is [] and not null. Values that may be numbers or words go through Value(),
// plain names through JsonText().
nlohmann::json ProcessJson(const TraceProcess& p) {
  nlohmann::json requests = nlohmann::json::array();
  for (const TraceRequests& r : p.requests) {
    requests.push_back({{"mode", r.mode},
                        {"count", r.count},
                        {"statuses", StatusCounts(r.statuses)},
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
                       {"status", Value(w.status)}, {"entries", Value(w.entries)}});
  }
  nlohmann::json tasks = nlohmann::json::array();
  for (const TraceFold& t : p.tasks) {
    // A kind whose runs have all started but not ended has a count of 0; it has no worst run yet,
    // so worstMs and worstAt are null.
    tasks.push_back({{"name", JsonText(t.kind)}, {"count", t.count}, {"unfinished", t.unfinished},
                     {"totalMs", t.totalMs},
                     {"worstMs", t.count > 0 ? nlohmann::json(t.worstMs) : nlohmann::json()},
                     {"worstAt", t.count > 0 ? nlohmann::json(t.worstAt) : nlohmann::json()},
                     {"statuses", StatusCounts(t.statuses)},
                     {"lastEntries", Value(t.lastEntries)}});
  }
  nlohmann::json bindings = nlohmann::json::array();
  for (const TraceBinding& b : p.bindings) {
    // The error goes out twice: as a number through Value(), so "126" becomes 126, and in words as
    // the cause. Both are null for a library that loaded.
    bindings.push_back({{"library", JsonText(b.library)}, {"at", b.at},
                        {"path", Value(b.path)}, {"version", Value(b.version)},
                        {"description", Value(b.description)}, {"error", Value(b.error)},
                        {"cause", b.error.empty() ? nlohmann::json()
                                                  : nlohmann::json(LoadErrorMeaning(b.error))},
                        {"missing", Value(b.missing)}, {"ms", OrNull(b.ms)}});
  }
  nlohmann::json steps = nlohmann::json::array();
  for (const TraceStep& s : p.steps) {
    // "made" is the reverse of libraryMissing: when it is false, the status beside it is not the
    // answer of a call.
    steps.push_back({{"name", JsonText(s.name)}, {"at", s.at}, {"ms", OrNull(s.ms)},
                     {"status", Value(s.status)}, {"made", !s.libraryMissing}});
  }
  nlohmann::json incomplete = nlohmann::json::array();
  for (const TraceIncomplete& i : p.incomplete) {
    incomplete.push_back({{"kind", i.kind}, {"from", i.fromAt}, {"to", i.toAt},
                          {"spanMs", i.spanMs}, {"answers", i.answers}, {"ended", i.ended}});
  }
  nlohmann::json releases = nlohmann::json::array();
  for (const std::string& r : p.releases) releases.push_back(JsonText(r));
  // Stays null when no answer was kept for the process.
  nlohmann::json last;
  if (p.lastAnswer) {
    nlohmann::json counts = nlohmann::json::object();
    // Value() keeps the mix of types: a count such as "12" becomes a number, while "yes" stays a
    // word.
    for (const auto& [key, value] : p.lastAnswer->counts) counts[key] = Value(value);
    last = {{"at", p.lastAnswer->at}, {"mode", p.lastAnswer->mode},
            {"status", Value(p.lastAnswer->status)}, {"counts", counts}};
  }
  nlohmann::json cuts = nlohmann::json::array();
  for (const TraceCut& c : p.cuts) {
    cuts.push_back({{"at", c.at}, {"source", JsonText(c.source)},
                    {"announced", Value(c.announced)}, {"read", Value(c.read)}});
  }
  // Nested braces whose first elements are strings make a json object here, so each pair must keep
  // its key first.
  return {{"pid", p.pid},          {"date", p.date},         {"utc", p.utc},
          {"plugin", JsonText(p.plugin)}, {"version", JsonText(p.version)},
          {"build", JsonText(p.build)},   {"program", JsonText(p.program)},
          {"from", p.firstAt},     {"to", p.lastAt},         {"lines", p.lines},
          {"requests", requests},  {"workers", workers},     {"tasks", tasks},
          {"bindings", bindings},  {"steps", steps},         {"incomplete", incomplete},
          {"releases", releases},  {"lastAnswer", last},   {"cuts", cuts},
          {"droppedLines", p.droppedLines}};
}

// With a single status the count is left out, because the callers print the total beside it:
// "status 0". Several give "status 0: 5, status 2: 1", ordered by the status as text, since that
// is the order of the map's keys.
std::string Statuses(const std::map<std::string, size_t>& statuses) {
  if (statuses.size() == 1) return "status " + statuses.begin()->first;
  std::string text;
  for (const auto& [status, count] : statuses) {
    text += (text.empty() ? "" : ", ") + ("status " + status) + ": " + std::to_string(count);
  }
  return text;
}

// Empty for one, so that callers can append it without a test of their own.
std::string Times(size_t count) {
  return count == 1 ? std::string() : " (" + std::to_string(count) + " times)";
}

// Prints one folded binding. The tests run from worst to best: an error first, then a library that
// loaded but lacks something, then one in use. Path, version and description are those of the
// first binding of the fold; the later ones only add to the count and the last time.
void PrintBinding(const TraceBindingFold& fold) {
  const TraceBinding& b = fold.first;
  // The first binding is told by its own time, so the fold's count less one is what came after: a
  // count of 3 gives ", and 2 more times to" and the last time.
  const std::string again =
      fold.count == 1 ? std::string()
                      : ", and " + std::to_string(fold.count - 1) + " more time" +
                            (fold.count == 2 ? "" : "s") + " to " + fold.lastAt;
  if (!b.error.empty()) {
    // A load that found its file names it; one that found none, or a trace of a build
    // that did not say, has no path.
    std::printf("    %s: NOT LOADED at %s%s, error %s: %s%s\n", b.library.c_str(), b.at.c_str(),
                again.c_str(), b.error.c_str(), LoadErrorMeaning(b.error),
                b.path.empty() ? "" : (" (the file " + b.path + ")").c_str());
  } else if (!b.missing.empty()) {
    std::printf("    %s: loaded from %s at %s%s but lacks %s, so it is not used\n",
                b.library.c_str(), b.path.c_str(), b.at.c_str(), again.c_str(), b.missing.c_str());
  } else {
    // The strings made inside the arguments live until the printf call is over, so their c_str()
    // pointers hold for the whole call. They must not be moved into const char* variables before
    // it.
    std::printf("    %s: loaded from %s%s%s, version %s%s\n", b.library.c_str(), b.path.c_str(),
                b.ms ? (" in " + Ms(b.ms)).c_str() : "", again.c_str(), b.version.c_str(),
                b.description.empty() ? "" : (", \"" + b.description + "\"").c_str());
  }
}

// The steps by name: the first of each, and how many more came.
std::string StepsLine(const std::vector<TraceStep>& steps) {
  std::string line;
  std::vector<std::string> named;
  for (const TraceStep& s : steps) {
    // Steps keep the order in which their names first came up; a name seen before is already
    // covered by the count taken at its first step.
    if (std::find(named.begin(), named.end(), s.name) != named.end()) continue;
    named.push_back(s.name);
    // Counts over the whole list, the step itself included, so the result is at least 1 and
    // Times() adds nothing for a step that came once.
    const size_t count = static_cast<size_t>(std::count_if(
        steps.begin(), steps.end(), [&](const TraceStep& t) { return t.name == s.name; }));
    std::string text = s.name + " at " + s.at;
    if (s.libraryMissing) {
      text += ": not made, its library is not loaded (the line's status " + s.status +
              " is no answer of it)";
    } else {
      text += ", " + Ms(s.ms) + ", status " + s.status;
    }
    line += (line.empty() ? "" : "; ") + text + Times(count);
  }
  return line;
}

// Prints the summary of one process as indented text, top down from what it is to what it did. A
// section with nothing to tell is left out, heading and all, so each heading is guarded by the
// same list that its loop walks.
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
  if (!p.bindingFolds.empty()) std::printf("  libraries:\n");
  for (const TraceBindingFold& fold : p.bindingFolds) PrintBinding(fold);
  if (!p.steps.empty()) std::printf("  warm-up steps: %s\n", StepsLine(p.steps).c_str());
  if (!p.requests.empty()) std::printf("  requests:\n");
  for (const TraceRequests& r : p.requests) {
    std::string slowest = "slowest " + Ms(r.slowestMs) + " at " + r.slowestAt;
    // The stage is empty when the slowest request named no stage that took time.
    if (!r.slowestStage.empty()) {
      slowest += ", most of it in " + r.slowestStage + " (" + Ms(r.slowestStageMs) + ")";
    }
    std::printf("    mode %lld: %zu (%s), %s in all; %s\n", static_cast<long long>(r.mode),
                r.count, Statuses(r.statuses).c_str(), Ms(r.totalMs).c_str(), slowest.c_str());
  }
  if (!p.tasks.empty()) std::printf("  worker runs:\n");
  for (const TraceFold& t : p.tasks) {
    std::string line = "    " + t.kind + ": " + std::to_string(t.count) +
                       (t.count == 1 ? " run" : " runs");
    // With one ended run the total is that run's own time, so a separate slowest would say the
    // same twice. With none, the line goes straight on to the unfinished ones.
    if (t.count == 1) {
      line += " at " + t.worstAt + ", " + Ms(t.totalMs);
    } else if (t.count > 1) {
      line += ", " + Ms(t.totalMs) + " in all; slowest " + Ms(t.worstMs) + " at " + t.worstAt;
    }
    if (t.count > 0) line += "; " + Statuses(t.statuses);
    if (!t.lastEntries.empty()) line += "; " + t.lastEntries + " entries after the last";
    if (t.unfinished > 0) {
      line += "; " + std::to_string(t.unfinished) + " with no end in the trace (still running, "
              "or the process ended)";
    }
    std::printf("%s\n", line.c_str());
  }
  if (p.lastAnswer) {
    const TraceLastAnswer& last = *p.lastAnswer;
    // A key that the answer's line did not carry prints as "?", which keeps it apart from a count
    // of 0. For "searching" the "?" is simply not "yes".
    const auto count = [&](const char* key) {
      const auto found = last.counts.find(key);
      return found == last.counts.end() ? std::string("?") : found->second;
    };
    std::printf("  last answer at %s (mode %lld, status %s): logical %s, modular %s, VISA %s, "
                "sessions %s%s; rows: names %s, VISA %s\n",
                last.at.c_str(), static_cast<long long>(last.mode), last.status.c_str(),
                count("logical").c_str(), count("modular").c_str(), count("visa").c_str(),
                count("sessions").c_str(), count("searching") == "yes" ? ", still searching" : "",
                count("names").c_str(), count("resources").c_str());
  }
  if (!p.incomplete.empty()) std::printf("  answers that were not yet the whole list:\n");
  // These are the two kinds that Request() in TraceSummary.cpp gives a stretch. The words must
  // match there and here; a further kind would need its own entry to be printed.
  for (const char* kind : {"warming up", "searching"}) {
    size_t stretches = 0, answers = 0;
    double spanMs = 0;
    const TraceIncomplete* longest = nullptr;
    for (const TraceIncomplete& i : p.incomplete) {
      // Folds the stretches of this kind into one line. Of two equally long stretches the earlier
      // is kept, because only a longer one replaces it.
      if (i.kind != kind) continue;
      ++stretches;
      answers += i.answers;
      spanMs += i.spanMs;
      if (longest == nullptr || i.spanMs > longest->spanMs) longest = &i;
    }
    // Past this point longest is set, since the first matching stretch fills it.
    if (stretches == 0) continue;
    std::string line = std::string("    ") + kind + ": " + std::to_string(answers) + " answer" +
                       (answers == 1 ? "" : "s");
    // For a single stretch the sum is its own span: one of 4 answers over 800 ms reads "4 answers,
    // 800.0 ms" and its two times.
    if (stretches == 1) {
      line += ", " + Ms(spanMs) + ", " + longest->fromAt + " to " + longest->toAt;
    } else {
      line += " in " + std::to_string(stretches) + " stretches, " + Ms(spanMs) +
              " in all; longest " + Ms(longest->spanMs) + ", " + longest->fromAt + " to " +
              longest->toAt;
    }
    // Only the last stretch of the process can still be open, as Request() ends one before it adds
    // the next. It belongs on this line only if it is of this kind.
    const TraceIncomplete& lastStretch = p.incomplete.back();
    if (lastStretch.kind == kind && !lastStretch.ended) {
      line += "; the trace ends before the whole list";
    }
    std::printf("%s\n", line.c_str());
  }
  if (!p.releases.empty()) {
    std::printf("  releases: %zu, the last at %s\n", p.releases.size(), p.releases.back().c_str());
  }
  // One line a source, however many of its refreshes were cut.
  std::vector<std::string> cutSources;
  for (const TraceCut& c : p.cuts) {
    if (std::find(cutSources.begin(), cutSources.end(), c.source) == cutSources.end()) {
      cutSources.push_back(c.source);
    }
  }
  for (const std::string& source : cutSources) {
    size_t count = 0;
    // Set by the time it is printed, because each source name was taken from one of these cuts.
    // The counts shown are those of the latest cut.
    const TraceCut* last = nullptr;
    for (const TraceCut& c : p.cuts) {
      if (c.source != source) continue;
      ++count;
      last = &c;
    }
    std::printf("  source cut at the plug-in's bound: %s%s, the last at %s: announced %s, read %s "
                "(the control shows no more)\n",
                source.c_str(), Times(count).c_str(), last->at.c_str(), last->announced.c_str(),
                last->read.c_str());
  }
  if (p.droppedLines > 0) {
    std::printf("  %zu trace line%s dropped: the trace's file did not keep up (the plug-in "
                "went on)\n",
                p.droppedLines, p.droppedLines == 1 ? "" : "s");
  }
}

}  // namespace

// Reads the whole file, parses it, folds it per process and then prints one of two forms. The
// failures are settled before the form is chosen, so a missing, empty or foreign file ends in
// kExitLab with and without --json. Lines that are not whole do not fail the command: they are
// reported beside the processes that could be read.
int RunTrace(const Options& options, const Report& report) {
  std::string error;
  const std::string path = FullPath(options.traceFile);
  const std::optional<std::string> text = ReadFileBytes(path, "trace file", &error);
  if (!text) return report.Fail(kExitLab, error);
  const TraceSummary summary = SummarizeTrace(diagnostics::ParseTraceText(*text));
  // A file of no trace lines at all is another file than the one asked for.
  if (summary.processes.empty()) {
    if (summary.lines == 0) {
      return report.Fail(kExitLab, path + " is empty: the plug-in has written no trace line to it");
    }
    return report.Fail(kExitLab, path + " is not a trace: none of its " +
                                     std::to_string(summary.lines) +
                                     (summary.lines == 1 ? " line" : " lines") +
                                     " is a trace line (each starts \"ivinames t=\"); a lab "
                                     "file is read with --lab");
  }
  // This branch returns before the text form begins, so the envelope is not mixed with lines meant
  // for a person.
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
    // Only the first few problems carry a description, while problemLines counts them all, so the
    // number may be larger than the list after it.
    for (const std::string& problem : summary.problems) named += "; " + problem;
    report.Note(summary.problemLines == 1
                    ? "1 line is not a whole trace line" + named
                    : std::to_string(summary.problemLines) + " lines are not whole trace lines" +
                          named);
  }
  for (const TraceProcess& p : summary.processes) PrintProcess(p);
  // Hands the buffered text over before the command returns its exit code.
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace inspector
