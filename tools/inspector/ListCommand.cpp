// `list`: asks GetIOControlNames as the host's instrument-name control does and shows
// the answers, each ended by a summary; --watch asks again and shows what changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalogue/SourceBound.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/Control.h"
#include "tools/inspector/LabScenario.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Text.h"
#include "tools/inspector/TraceFollower.h"
#include "tools/inspector/Walk.h"

namespace inspector {
namespace {

// "Open sessions" are those the host gives (names that differ only in case are one);
// the rows that carry the open mark are counted apart, as one session may mark several
// rows and a session whose source is filtered out marks none.
struct Summary {
  size_t counts[4] = {};  // rows by Group
  size_t open = 0;        // rows marked open
  size_t given = 0;       // open sessions given
  bool complete = true;
};

Summary Summarize(const Answer& answer, const std::vector<std::optional<Group>>& groups,
                  size_t given) {
  Summary summary;
  summary.given = given;
  summary.complete = !IsGrowing(answer.rows);
  for (size_t i = 0; i < answer.rows.size(); ++i) {
    if (groups[i]) ++summary.counts[static_cast<int>(*groups[i])];
    if (answer.rows[i].kind == RowKind::Name && answer.rows[i].open) ++summary.open;
  }
  return summary;
}

// Only 1 takes the singular, so an empty group reads "0 VISA names".
std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SessionsGiven(size_t given) {
  return Counted(given, "open session given", "open sessions given");
}

// A source that shows as many names as the plug-in reads of one may hold more: the
// plug-in read it only that far (its trace has the count the library announced).
std::string AtTheBound(const Summary& s) {
  std::string sources;
  const std::pair<Group, const char*> named[] = {{Group::Logical, "the logical names"},
                                                 {Group::Modular, "the modular instruments"},
                                                 {Group::Visa, "the VISA names"}};
  for (const auto& [group, name] : named) {
    if (s.counts[static_cast<int>(group)] != static_cast<size_t>(catalogue::kMostSourceEntries)) {
      continue;
    }
    sources += (sources.empty() ? "" : " and ") + std::string(name);
  }
  if (sources.empty()) return "";
  return "; " + sources + " reached the plug-in's bound of 1,048,576 a source: there may be "
         "more, which the control does not show";
}

// "Summary: 8 logical names, 3 modular instruments, 9 VISA names, 1 session-only row;
// 3 open sessions given, 3 rows marked open; complete".
std::string SummaryLine(const Summary& s) {
  return "Summary: " +
         Counted(s.counts[static_cast<int>(Group::Logical)], "logical name", "logical names") +
         ", " +
         Counted(s.counts[static_cast<int>(Group::Modular)], "modular instrument",
                 "modular instruments") +
         ", " + Counted(s.counts[static_cast<int>(Group::Visa)], "VISA name", "VISA names") +
         ", " +
         Counted(s.counts[static_cast<int>(Group::Session)], "session-only row",
                 "session-only rows") +
         "; " +
         SessionsGiven(s.given) + ", " + Counted(s.open, "row marked open", "rows marked open") +
         "; " + (s.complete ? "complete" : "searching") + AtTheBound(s);
}

// The names that stand in more than one row of a complete list, each with the sources
// of its rows: "DMM1 stands in 2 rows: the sources hold it as a logical name and a
// modular instrument" (the control shows one row an entry). At most a few, then how
// many more.
std::vector<std::string> RepeatedNames(const Answer& answer,
                                       const std::vector<std::optional<Group>>& groups) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<std::optional<Group>>> rowsOf;
  for (size_t i = 0; i < answer.rows.size(); ++i) {
    if (answer.rows[i].kind != RowKind::Name) continue;
    auto& seen = rowsOf[*answer.rows[i].name];
    if (seen.empty()) order.push_back(*answer.rows[i].name);
    seen.push_back(i < groups.size() ? groups[i] : std::nullopt);
  }
  constexpr size_t kNamed = 5;
  static constexpr const char* kOne[] = {"a logical name", "a modular instrument",
                                         "an open session alone", "a VISA name"};
  static constexpr const char* kMany[] = {"logical names", "modular instruments",
                                          "open sessions alone", "VISA names"};
  std::vector<std::string> notes;
  size_t repeated = 0;
  for (const std::string& name : order) {
    const auto& seen = rowsOf[name];
    if (seen.size() < 2) continue;
    if (++repeated > kNamed) continue;
    size_t counts[4] = {};
    bool known = true;
    for (const auto& group : seen) {
      if (group) {
        ++counts[static_cast<int>(*group)];
      } else {
        known = false;
      }
    }
    std::vector<std::string> parts;
    for (int g = 0; g < 4; ++g) {
      if (counts[g] == 1) parts.push_back(kOne[g]);
      if (counts[g] > 1) parts.push_back(std::to_string(counts[g]) + " " + kMany[g]);
    }
    std::string sources;
    for (size_t k = 0; k < parts.size(); ++k) {
      sources += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    }
    notes.push_back(Visible(name) + " stands in " + std::to_string(seen.size()) + " rows" +
                    (known && !sources.empty() ? ": the sources hold it as " + sources : ""));
  }
  if (repeated > kNamed) {
    notes.push_back(std::to_string(repeated - kNamed) + " more names stand in several rows");
  }
  return notes;
}

nlohmann::json SummaryJson(const Summary& s) {
  return {{"logical", s.counts[static_cast<int>(Group::Logical)]},
          {"modular", s.counts[static_cast<int>(Group::Modular)]},
          {"visa", s.counts[static_cast<int>(Group::Visa)]},
          {"session", s.counts[static_cast<int>(Group::Session)]},
          {"open", s.open},
          {"given", s.given},
          {"complete", s.complete}};
}

// The names that are in `after` and not in `before` ("+ name") and the other way round
// ("- name"); a name whose open mark changed is both.
std::vector<std::string> Changes(const std::vector<Row>& before, const std::vector<Row>& after) {
  // The open mark is part of the label, which is how a changed mark becomes two changes: "- dmm"
  // and "+ dmm (open session)". Rows of other kinds are skipped, so they never count as a change.
  const auto names = [](const std::vector<Row>& rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows) {
      if (row.kind == RowKind::Name) {
        labels.push_back(*row.name + (row.open ? " (open session)" : ""));
      }
    }
    return labels;
  };
  const std::vector<std::string> old = names(before);
  const std::vector<std::string> now = names(after);
  // Sets, so that a watch of a big lab compares in linear time.
  const std::unordered_set<std::string> oldSet(old.begin(), old.end());
  const std::unordered_set<std::string> nowSet(now.begin(), now.end());
  std::vector<std::string> changes;
  // Walks the vectors rather than the sets, which keeps the answers' own order, with removals
  // first. Only presence is compared: a moved name, or one listed twice and then once, is no
  // change.
  for (const std::string& name : old) {
    if (nowSet.count(name) == 0) changes.push_back("- " + name);
  }
  for (const std::string& name : now) {
    if (oldSet.count(name) == 0) changes.push_back("+ " + name);
  }
  return changes;
}

// Serves only to choose the column width before the first answer is there, so names held by
// several sources may repeat.
std::vector<std::string> KnownNames(const Lab& lab, const std::vector<std::string>& sessions) {
  std::vector<std::string> names = sessions;
  for (const LabLogicalName& entry : lab.logicalNames) names.push_back(entry.name);
  for (const LabDevice& device : lab.devices) names.push_back(device.name);
  names.insert(names.end(), lab.visaNames.begin(), lab.visaNames.end());
  return names;
}

// The rows of a screen: a growing answer longer than this is not shown row by row.
constexpr size_t kScreenRows = 40;

// What held a growing list up: "modular" or "visa" (none: the answers do not tell), and
// the run's time when the trace gives it.
struct HeldUp {
  std::optional<std::string> source;
  std::optional<double> ms;
};

std::string Seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  return text;
}

std::string HeldUpText(const HeldUp& held) {
  if (!held.source) {
    return "a refresh of the modular instruments or of the VISA names (the rows do not tell "
           "which; a trace, IVINAMES_TRACE, does)";
  }
  std::string text = *held.source == "visa" ? "the VISA names" : "the modular instruments";
  if (held.ms) text += " (read in " + Seconds(*held.ms) + ", as the trace shows)";
  return text;
}

class ListRun {
 public:
  ListRun(const Options& options, const PluginExports& plugin, const Report& report,
          ListSetup setup)
      : options_(options),
        plugin_(plugin),
        report_(report),
        setup_(std::move(setup)),
        control_(options, plugin),
        trace_(report.Info().trace) {}

  int Run() {
    const std::vector<std::string> sessions =
        HoldOpenSessions(options_, setup_.lab ? setup_.lab->sessions : std::vector<std::string>{});
    given_ = sessions.size();
    if (setup_.lab) {
      reachable_ = ReachableNames(*setup_.lab);
      width_ = MarkColumn(KnownNames(*setup_.lab, sessions));
    }
    static constexpr const char* kShown[] = {"logical names", "VISA names", "both"};
    Note(std::string("asking GetIOControlNames as the control does; display filter: ") +
         kShown[(static_cast<uint32_t>(options_.shown) >> 12) - 1] +
         ", type class: " + options_.typeClass.value_or("(none)") + ", " +
         SessionsGiven(sessions.size()));
    std::optional<Answer> answer = Look();
    if (!answer) return Interrupted() ? kExitInterrupted : kExitFailed;
    Sources();
    Show(*answer, nullptr);
    bool labFailed = false;
    unsigned round = 1;
    for (; options_.watch && (!options_.watchCount || round <= *options_.watchCount); ++round) {
      if (!Pause()) break;
      if (setup_.source != nullptr) labFailed = ServeChangedLab() || labFailed;
      std::optional<Answer> next = Look();
      if (!next) {
        if (!Interrupted()) return kExitFailed;
        break;
      }
      const std::vector<std::string> changes = Changes(answer->rows, next->rows);
      if (report_.Json()) {
        Show(*next, &changes);
      } else {
        std::printf("Request %u (mode %d) at %s: %s\n", next->request, next->mode,
                    TimeOfDay().c_str(), changes.empty() ? "no change" : "changed");
        for (const std::string& change : changes) std::printf("  %s\n", change.c_str());
        std::fflush(stdout);
      }
      answer = std::move(next);
    }
    if (options_.watch && !report_.Json()) {
      std::printf("%s\n", SummaryLine(Summarize(*answer, Groups(*answer), given_)).c_str());
    }
    if (Interrupted()) {
      Note("stopped by Ctrl-C after " + Counted(round - 1, "watch round", "watch rounds") +
           "; the summary above is of the last whole answer");
      return kExitInterrupted;
    }
    if (labFailed) {
      return report_.Fail(kExitLab, "the lab file could not be used during the watch");
    }
    if (const std::optional<int> failed = NoBackendFailure(report_)) return *failed;
    return kExitOk;
  }

 private:
  void Note(const std::string& text) const { report_.Note(text); }

  // The pause between two watch rounds, cut short by Ctrl-C: false then.
  bool Pause() const {
    const auto end =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(options_.intervalSeconds * 1000));
    while (!Interrupted()) {
      const auto left = end - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return true;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          left, std::chrono::milliseconds(50)));
    }
    return false;
  }

  std::optional<Answer> Look() {
    trace_.Skip();
    std::string error;
    std::optional<Answer> answer = control_.Look(
        options_.mode, &error, [this](const Answer& growing) { Show(growing, nullptr); },
        [this](const std::string& text) { Note(text); });
    if (!answer) report_.Fail(Interrupted() ? kExitInterrupted : kExitFailed, error);
    return answer;
  }

  // The names of the sources, which tell the groups: the lab served, or with --real
  // what the query API answered once the first list was complete. The walk runs once:
  // while a refresh of the plug-in reads the same libraries it would race with it, and
  // a walk may clear the libraries' change flags that the control's next request reads.
  void Sources() {
    if (!setup_.lab && !walkedYet_) {
      walked_ = WalkAll(plugin_);
      walkedYet_ = true;
    }
  }

  const Lab& Names() const { return setup_.lab ? reachable_ : walked_; }

  bool NamesKnown() const { return setup_.lab || walkedYet_; }

  std::vector<std::optional<Group>> Groups(const Answer& answer) const {
    if (!NamesKnown()) return std::vector<std::optional<Group>>(answer.rows.size());
    return RowGroups(answer.rows, Names(), options_);
  }

  // True when the lab file changed and cannot be used; the libraries then keep
  // serving the lab as it was.
  bool ServeChangedLab() {
    std::string error;
    if (std::optional<Lab> lab = setup_.source->Changed(&error)) {
      Note("the lab file changed: the libraries now serve it");
      given_ = HoldOpenSessions(options_, lab->sessions).size();
      setup_.lab = *lab;
      reachable_ = ReachableNames(*lab);
      ServeLab(std::move(*lab), options_.replayDelays);
      return false;
    }
    if (error.empty()) return false;
    report_.Fail(kExitLab, error + "; the libraries keep serving the lab as it was");
    return true;
  }

  void Show(const Answer& answer, const std::vector<std::string>* changes) {
    const std::vector<std::optional<Group>> groups = Groups(answer);
    const Summary summary = Summarize(answer, groups, given_);
    const std::optional<HeldUp> heldUp =
        summary.complete && changes == nullptr ? HeldUpBy(answer) : std::nullopt;
    if (report_.Json()) {
      nlohmann::json changed = nlohmann::json::array();
      if (changes != nullptr) {
        for (const std::string& change : *changes) changed.push_back(JsonText(change));
      }
      report_.PrintAnswer({{"request", answer.request},
                           {"ms", answer.milliseconds},
                           {"mode", answer.mode},
                           {"ranAs", answer.fullRefresh ? 1 : answer.mode},
                           {"status", answer.status},
                           {"complete", summary.complete},
                           {"rows", RowsJson(answer.rows, groups)},
                           {"summary", NamesKnown() ? SummaryJson(summary) : nlohmann::json()},
                           {"changes", changed},
                           {"wallMs", summary.complete ? nlohmann::json(control_.Times().wallMs)
                                                       : nlohmann::json()},
                           {"heldUpBy", heldUp && heldUp->source
                                            ? nlohmann::json(*heldUp->source)
                                            : nlohmann::json()}});
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Row& row : answer.rows) {
      if (row.kind == RowKind::Name) {
        width_ = std::max(width_, std::min(Visible(*row.name).size(), kNameColumnCap));
      }
    }
    std::printf("Request %u (mode %d%s): %zu rows%s\n", answer.request, answer.mode,
                answer.fullRefresh ? ", run as 1: the first after the warm-up" : "",
                answer.rows.size(), summary.complete ? "" : ", still growing");
    // A growing list longer than a screen is not shown twice: the complete one follows.
    if (!summary.complete && answer.rows.size() > kScreenRows) {
      std::printf("  (not shown: more than a screen, and the complete list follows)\n");
      std::fflush(stdout);
      return;
    }
    for (const std::string& line : RowLines(answer.rows, groups, width_)) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    showingMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                      .count();
    if (summary.complete) {
      std::printf("%s\n", SummaryLine(summary).c_str());
      PrintTimes(answer, heldUp);
      for (const std::string& note : RepeatedNames(answer, groups)) Note(note);
    }
    std::fflush(stdout);
  }

  // The source that held the list up, when it grew: the refresh run that the trace shows
  // ending last, else the source whose rows the last growing answer still lacked (the
  // list holds the VISA names back while any source is read, so only the modular
  // instruments tell: present, it was the VISA names). None when it did not grow.
  std::optional<HeldUp> HeldUpBy(const Answer& complete) {
    const std::optional<Answer>& growing = control_.LastGrowing();
    if (!growing) return std::nullopt;
    if (const std::optional<TraceRunEnd> run = trace_.LastRunEnd()) {
      return HeldUp{run->name == "visa" ? "visa" : "modular", run->ms};
    }
    if (!NamesKnown()) return HeldUp{};
    const auto modular = [this](const Answer& answer) {
      const std::vector<std::optional<Group>> groups = Groups(answer);
      return std::count(groups.begin(), groups.end(), std::optional<Group>(Group::Modular));
    };
    const auto shown = modular(complete);
    if (shown > modular(*growing)) return HeldUp{"modular", std::nullopt};
    if (shown > 0) return HeldUp{"visa", std::nullopt};
    return HeldUp{};
  }

  // The time to the complete list and what held it up, then the plug-in's time beside
  // the inspector's own, so that neither is taken for the other.
  void PrintTimes(const Answer& answer, const std::optional<HeldUp>& heldUp) {
    const LookTimes& times = control_.Times();
    std::string why;
    if (heldUp) why = ", held up by " + HeldUpText(*heldUp);
    std::printf(
        "(times: complete after %s%s; the plug-in answered this request in %.1f ms, and the %u "
        "requests of this list in %.1f ms; the inspector read and showed them in %.1f ms)\n",
        Seconds(times.wallMs).c_str(), why.c_str(), answer.milliseconds, times.requests,
        times.pluginMs, times.readingMs + showingMs_);
    showingMs_ = 0;
  }

  const Options& options_;
  const PluginExports& plugin_;
  const Report& report_;
  ListSetup setup_;
  Control control_;
  Lab walked_;
  Lab reachable_;  // of the lab served: the names that its sources give out
  bool walkedYet_ = false;
  size_t given_ = 0;  // the open sessions that the host holds
  TraceFollower trace_;
  size_t width_ = MarkColumn({});  // one width for the run, grown only by a longer name
  double showingMs_ = 0;          // writing the answers of the current look
};

}  // namespace

// One usable library is enough for no failure: with two of three unusable the result is still
// null. An empty list of libraries gives no verdict either, and without that test it would fall
// through to the failure at the end.
std::optional<int> NoBackendFailure(const Report& report) {
  const std::vector<BackendLibrary>& libraries = report.Info().backends;
  if (report.Info().labMissesEverySource) {
    return report.Fail(kExitFailed,
                       "the lab records every back-end library as missing (as its capture "
                       "found them), so the control shows only the sessions that programs "
                       "hold open");
  }
  if (libraries.empty()) return std::nullopt;
  for (const BackendLibrary& library : libraries) {
    if (library.Usable()) return std::nullopt;
  }
  return report.Fail(kExitFailed,
                     "none of the back-end libraries could be used (see the header), so the "
                     "control shows only the sessions that programs hold open");
}

std::optional<int> StandInFailure(const Report& report) {
  std::string standIns;
  for (const BackendLibrary& library : report.Info().backends) {
    if (library.StandIn()) standIns += (standIns.empty() ? "" : ", ") + library.path;
  }
  if (standIns.empty()) return std::nullopt;
  return report.Fail(kExitFailed,
                     "--real found sample-lab stand-ins, not the real libraries: " + standIns +
                         " (they serve the inspector's own lab; remove them from beside the "
                         "program or the search path, or give --allow-stand-ins)");
}

int RunList(const Options& options, const PluginExports& plugin, const Report& report,
            ListSetup setup) {
  // A watch runs until stopped: Ctrl-C ends it with its closing lines.
  CatchInterrupts();
  return ListRun(options, plugin, report, std::move(setup)).Run();
}

}  // namespace inspector
