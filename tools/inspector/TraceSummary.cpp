// Folding trace lines into a summary.
#include "tools/inspector/TraceSummary.h"

#include <algorithm>

namespace inspector {
namespace {

// Folds parsed trace lines into one summary per process. SummarizeTrace() hands each record to
// Folder::Add(), which finds the process by its pid and updates it according to the event. What
// matters only while reading, such as the runs still open, is kept in a State per pid and goes
// away with the Folder. Lines must come in file order: an end looks for its start, a step looks at
// the last bind of its library, and a request closes the stretch that earlier ones opened.
constexpr size_t kProblemsNamed = 5;
// Names of the fields that hold a request's stage times. On a tie the earlier name here wins.
constexpr const char* kStages[] = {"refresh", "merge", "order", "assembly"};

// The time of day of a line, or its time since load when it has none.
std::string When(const diagnostics::TraceRecord& line) {
  if (line.Has("at")) return line.Field("at");
  return "t=" + line.Field("t");
}

// Writes straight into the caller's summary through a reference, so that summary must outlive it.
class Folder {
 public:
  explicit Folder(TraceSummary& summary) : summary_(summary) {}

  void Add(const diagnostics::TraceRecord& line, size_t number) {
    ++summary_.lines;
    if (!line.problem.empty()) {
      ++summary_.problemLines;
      if (summary_.problems.size() < kProblemsNamed) {
        summary_.problems.push_back("line " + std::to_string(number) + ": " + line.problem);
      }
      // A faulty line still counts for its process when its event and pid can be read.
      if (line.event.empty() || !line.Integer("pid")) return;
    }
    const std::optional<int64_t> pid = line.Integer("pid");
    if (!pid) return;
    // This comes before the reference below is taken, because a new pid appends to
    // summary_.processes and could leave an older reference dangling.
    State& state = StateOf(*pid);
    TraceProcess& process = summary_.processes[state.index];
    ++process.lines;
    if (process.firstAt.empty()) process.firstAt = When(line);
    process.lastAt = When(line);
    const std::string& event = line.event;
    if (event == "start") {
      process.date = line.Field("date");
      process.utc = line.Field("utc");
      process.plugin = line.Field("plugin");
      process.version = line.Field("version");
      process.build = line.Field("build");
      process.program = line.Field("program");
    } else if (event == "request") {
      Request(line, state, process);
    } else if (event == "task-start") {
      // Notes the position that the next line fills, so it must run before the push_back. A
      // position stays right when the list grows; a pointer would not.
      state.running[line.Field("tid") + " " + line.Field("name")] = process.workers.size();
      process.workers.push_back({line.Field("name"), When(line), std::nullopt, "", ""});
      ++FoldOf(process.tasks, line.Field("name")).unfinished;
    } else if (event == "task-end") {
      const auto found = state.running.find(line.Field("tid") + " " + line.Field("name"));
      TraceFold& fold = FoldOf(process.tasks, line.Field("name"));
      // An end whose start is not in the trace becomes a run of its own, placed at the time of its
      // end. The unfinished count is left alone, since no start had raised it.
      if (found == state.running.end()) {
        process.workers.push_back({line.Field("name"), When(line), line.Millis("ms"),
                                   line.Field("status"), line.Field("entries")});
      } else {
        TraceWorkerRun& run = process.workers[found->second];
        run.ms = line.Millis("ms");
        run.status = line.Field("status");
        run.entries = line.Field("entries");
        state.running.erase(found);
        --fold.unfinished;
      }
      Fold(fold, line.Millis("ms").value_or(0), When(line), line.Field("status"));
      if (line.Has("entries")) fold.lastEntries = line.Field("entries");
    } else if (event == "bind") {
      const TraceBinding binding{line.Field("library"), When(line), line.Field("path"),
                                 line.Field("version"), line.Field("description"),
                                 line.Field("error"), line.Field("missing"), line.Millis("ms")};
      process.bindings.push_back(binding);
      FoldBinding(process, binding);
      state.bound[binding.library] = binding.error.empty() && binding.missing.empty();
    } else if (event == "step") {
      TraceStep step{line.Field("name"), When(line), line.Millis("ms"), line.Field("status")};
      // A step is made through its library: one whose last bind failed made no call.
      const char* library = step.name == "store-open"     ? "stalwen.dll"
                            : step.name == "session-open" ? "zoModInst_64.dll"
                                                          : nullptr;
      if (library != nullptr) {
        const auto bound = state.bound.find(library);
        // A library with no bind line so far counts as missing too.
        step.libraryMissing = bound == state.bound.end() || !bound->second;
      }
      process.steps.push_back(std::move(step));
    } else if (event == "cut") {
      process.cuts.push_back(
          {When(line), line.Field("source"), line.Field("announced"), line.Field("read")});
    } else if (event == "dropped") {
      // Clamped at 0 first, as a negative number would turn into a huge size_t.
      process.droppedLines += static_cast<size_t>(std::max<int64_t>(line.Integer("lines").value_or(0), 0));
    } else if (event == "release") {
      process.releases.push_back(When(line) + " configuration=" + line.Field("configuration") +
                                 " session=" + line.Field("session") +
                                 " cleanup=" + line.Field("cleanup") +
                                 " status=" + line.Field("status"));
    }
  }

 private:
  struct State {
    // A position and not a pointer, because the list of processes grows while states are held.
    size_t index;
    std::map<std::string, size_t> running;  // "tid name" to its run
    double incompleteSince = 0;
    std::map<std::string, bool> bound;  // each library: whether its last bind loaded it
  };

  // Finds the fold of a kind or appends one, in order of first appearance. The reference holds
  // only until the next fold is added.
  static TraceFold& FoldOf(std::vector<TraceFold>& folds, const std::string& kind) {
    for (TraceFold& fold : folds) {
      if (fold.kind == kind) return fold;
    }
    TraceFold& fold = folds.emplace_back();
    fold.kind = kind;
    return fold;
  }

  static void Fold(TraceFold& fold, double ms, const std::string& at, const std::string& status) {
    ++fold.count;
    fold.totalMs += ms;
    if (ms > fold.worstMs) {
      fold.worstMs = ms;
      fold.worstAt = at;
    }
    ++fold.statuses[status];
  }

  // Bindings with the same library and outcome are one line of the summary: the device
  // library is bound again on later calls while no session is open.
  static void FoldBinding(TraceProcess& process, const TraceBinding& binding) {
    // Description and time are not compared, so the fold keeps those of its first binding.
    for (TraceBindingFold& fold : process.bindingFolds) {
      const TraceBinding& first = fold.first;
      if (first.library == binding.library && first.path == binding.path &&
          first.error == binding.error && first.missing == binding.missing &&
          first.version == binding.version) {
        ++fold.count;
        fold.lastAt = binding.at;
        return;
      }
    }
    process.bindingFolds.push_back({binding, 1, binding.at});
  }

  State& StateOf(int64_t pid) {
    const auto found = states_.find(pid);
    if (found != states_.end()) return found->second;
    summary_.processes.push_back({});
    summary_.processes.back().pid = pid;
    return states_.emplace(pid, State{summary_.processes.size() - 1, {}, 0, {}}).first->second;
  }

  // Keeps the requests sorted by mode: with modes 1 and 3 present, a new 2 stops at 3 and goes in
  // before it. The iterator is taken anew from insert(), which makes the old one invalid.
  static TraceRequests& ByMode(TraceProcess& process, int64_t mode) {
    auto at = std::find_if(process.requests.begin(), process.requests.end(),
                           [&](const TraceRequests& r) { return r.mode >= mode; });
    if (at == process.requests.end() || at->mode != mode) {
      at = process.requests.insert(at, TraceRequests{});
      at->mode = mode;
    }
    return *at;
  }

  void Request(const diagnostics::TraceRecord& line, State& state, TraceProcess& process) {
    const int64_t mode = line.Integer("mode").value_or(-1);
    TraceRequests& requests = ByMode(process, mode);
    ++requests.count;
    ++requests.statuses[line.Field("status")];
    const double ms = line.Millis("ms").value_or(0);
    requests.totalMs += ms;
    if (ms > requests.slowestMs) {
      requests.slowestMs = ms;
      requests.slowestAt = When(line);
      // Cleared first, or a line without stage times would keep the stage of the request it
      // replaces.
      requests.slowestStage.clear();
      requests.slowestStageMs = 0;
      for (const char* stage : kStages) {
        // A missing stage gives -1 and cannot win, nor can one of 0 ms. With refresh 3, merge 12
        // and order 12 the stage is merge.
        const double stageMs = line.Millis(stage).value_or(-1);
        if (stageMs > requests.slowestStageMs) {
          requests.slowestStage = stage;
          requests.slowestStageMs = stageMs;
        }
      }
    }
    if (line.Has("run")) {
      TraceLastAnswer last{When(line), mode, line.Field("status"), {}};
      for (const char* key : {"logical", "modular", "visa", "searching", "sessions", "names",
                              "resources"}) {
        if (line.Has(key)) last.counts[key] = line.Field(key);
      }
      process.lastAnswer = std::move(last);
    }
    // Status 2 is tested first, so a warming-up answer that is also searching counts as warming
    // up. An empty kind means a whole list.
    const std::string kind = line.Field("status") == "2"          ? "warming up"
                             : line.Field("searching") == "yes" ? "searching"
                                                                : "";
    // Spans are differences of t, not of the printed times. Searching answers at t=100 and t=400,
    // then a whole list at t=900, give one ended stretch of 2 answers and 800 ms.
    const double t = line.Millis("t").value_or(0);
    const bool open = !process.incomplete.empty() && !process.incomplete.back().ended;
    if (open && process.incomplete.back().kind != kind) {
      // The stretch ends here: at a whole list, or where another kind begins.
      TraceIncomplete& stretch = process.incomplete.back();
      stretch.ended = true;
      stretch.toAt = When(line);
      stretch.spanMs = t - state.incompleteSince;
    }
    if (kind.empty()) return;
    // Runs after the closing step above, so a change of kind ends one stretch and starts the next
    // on the same line. Thus only the last can be open, and one incompleteSince per process is
    // enough.
    if (process.incomplete.empty() || process.incomplete.back().ended) {
      process.incomplete.push_back({kind, When(line), When(line), 0, 0, false});
      state.incompleteSince = t;
    }
    TraceIncomplete& stretch = process.incomplete.back();
    ++stretch.answers;
    stretch.toAt = When(line);
    stretch.spanMs = t - state.incompleteSince;
  }

  TraceSummary& summary_;
  std::map<int64_t, State> states_;
};

}  // namespace

TraceSummary SummarizeTrace(const std::vector<diagnostics::TraceRecord>& lines) {
  TraceSummary summary;
  Folder folder(summary);
  // Problems name lines counted from 1.
  for (size_t i = 0; i < lines.size(); ++i) folder.Add(lines[i], i + 1);
  return summary;
}

}  // namespace inspector
