// `list`: asks GetIOControlNames as the host's instrument-name control does and shows
// the answers, each ended by a summary; --watch asks again and shows what changed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>
#include <utility>

#include "catalogue/SourceBound.h"
#include "tools/inspector/Commands.h"
#include "tools/inspector/Control.h"
#include "tools/inspector/LabScenario.h"
#include "tools/inspector/SystemText.h"
#include "tools/inspector/Walk.h"

namespace inspector {
namespace {

struct Summary {
  size_t counts[4] = {};  // by Group
  size_t open = 0;
  bool complete = true;
};

Summary Summarize(const Answer& answer, const std::vector<std::optional<Group>>& groups) {
  Summary summary;
  summary.complete = !IsGrowing(answer.rows);
  for (size_t i = 0; i < answer.rows.size(); ++i) {
    if (groups[i]) ++summary.counts[static_cast<int>(*groups[i])];
    if (answer.rows[i].kind == RowKind::Name && answer.rows[i].open) ++summary.open;
  }
  return summary;
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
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

// "Summary: 8 logical names, 3 modular instruments, 9 VISA names, 3 open sessions (1 on
// a name that no source holds); complete".
std::string SummaryLine(const Summary& s) {
  const size_t others = s.counts[static_cast<int>(Group::Session)];
  return "Summary: " +
         Counted(s.counts[static_cast<int>(Group::Logical)], "logical name", "logical names") +
         ", " +
         Counted(s.counts[static_cast<int>(Group::Modular)], "modular instrument",
                 "modular instruments") +
         ", " + Counted(s.counts[static_cast<int>(Group::Visa)], "VISA name", "VISA names") +
         ", " + Counted(s.open, "open session", "open sessions") +
         (others > 0 ? " (" + std::to_string(others) + " on a name that no source holds)" : "") +
         "; " + (s.complete ? "complete" : "searching") + AtTheBound(s);
}

nlohmann::json SummaryJson(const Summary& s) {
  return {{"logical", s.counts[static_cast<int>(Group::Logical)]},
          {"modular", s.counts[static_cast<int>(Group::Modular)]},
          {"visa", s.counts[static_cast<int>(Group::Visa)]},
          {"session", s.counts[static_cast<int>(Group::Session)]},
          {"open", s.open},
          {"complete", s.complete}};
}

// The names that are in `after` and not in `before` ("+ name") and the other way round
// ("- name"); a name whose open mark changed is both.
std::vector<std::string> Changes(const std::vector<Row>& before, const std::vector<Row>& after) {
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
  for (const std::string& name : old) {
    if (nowSet.count(name) == 0) changes.push_back("- " + name);
  }
  for (const std::string& name : now) {
    if (oldSet.count(name) == 0) changes.push_back("+ " + name);
  }
  return changes;
}

std::vector<std::string> KnownNames(const Lab& lab, const std::vector<std::string>& sessions) {
  std::vector<std::string> names = sessions;
  for (const LabLogicalName& entry : lab.logicalNames) names.push_back(entry.name);
  for (const LabDevice& device : lab.devices) names.push_back(device.name);
  names.insert(names.end(), lab.visaNames.begin(), lab.visaNames.end());
  return names;
}

class ListRun {
 public:
  ListRun(const Options& options, const PluginExports& plugin, const Report& report,
          ListSetup setup)
      : options_(options),
        plugin_(plugin),
        report_(report),
        setup_(std::move(setup)),
        control_(options, plugin) {}

  int Run() {
    const std::vector<std::string> sessions =
        HoldOpenSessions(options_, setup_.lab ? setup_.lab->sessions : std::vector<std::string>{});
    if (setup_.lab) width_ = MarkColumn(KnownNames(*setup_.lab, sessions));
    static constexpr const char* kShown[] = {"logical names", "VISA names", "both"};
    Note(std::string("asking GetIOControlNames as the control does; display filter: ") +
         kShown[(static_cast<uint32_t>(options_.shown) >> 12) - 1] +
         ", type class: " + options_.typeClass.value_or("(none)") + ", " +
         Counted(sessions.size(), "open session", "open sessions"));
    std::optional<Answer> answer = Look();
    if (!answer) return kExitFailed;
    Sources();
    Show(*answer, nullptr);
    bool labFailed = false;
    for (unsigned round = 1;
         options_.watch && (!options_.watchCount || round <= *options_.watchCount); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(
          static_cast<long long>(options_.intervalSeconds * 1000)));
      if (setup_.source != nullptr) labFailed = ServeChangedLab() || labFailed;
      std::optional<Answer> next = Look();
      if (!next) return kExitFailed;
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
      std::printf("%s\n", SummaryLine(Summarize(*answer, Groups(*answer))).c_str());
    }
    if (labFailed) {
      return report_.Fail(kExitLab, "the lab file could not be used during the watch");
    }
    if (const std::optional<int> failed = NoBackendFailure(report_)) return *failed;
    return kExitOk;
  }

 private:
  void Note(const std::string& text) const { report_.Note(text); }

  std::optional<Answer> Look() {
    std::string error;
    std::optional<Answer> answer = control_.Look(
        options_.mode, &error, [this](const Answer& growing) { Show(growing, nullptr); },
        [this](const std::string& text) { Note(text); });
    if (!answer) report_.Fail(kExitFailed, error);
    return answer;
  }

  // The names of the sources, which tell the groups: the lab served, or with --real
  // what the query API answered once the first list was complete. The walk runs once:
  // while a refresh of the plug-in reads the same libraries it would race with it, and
  // a walk may clear the libraries' change flags that the control's next request reads.
  void Sources() {
    if (!setup_.lab && !walkedYet_) {
      std::vector<WalkResult> ignored;
      walked_ = WalkAll(plugin_, &ignored);
      walkedYet_ = true;
    }
  }

  const Lab& Names() const { return setup_.lab ? *setup_.lab : walked_; }

  bool NamesKnown() const { return setup_.lab || walkedYet_; }

  std::vector<std::optional<Group>> Groups(const Answer& answer) const {
    if (!NamesKnown()) return std::vector<std::optional<Group>>(answer.rows.size());
    return RowGroups(answer.rows, Names(), options_.shown);
  }

  // True when the lab file changed and cannot be used; the libraries then keep
  // serving the lab as it was.
  bool ServeChangedLab() {
    std::string error;
    if (std::optional<Lab> lab = setup_.source->Changed(&error)) {
      Note("the lab file changed: the libraries now serve it");
      HoldOpenSessions(options_, lab->sessions);
      setup_.lab = *lab;
      ServeLab(std::move(*lab));
      return false;
    }
    if (error.empty()) return false;
    report_.Fail(kExitLab, error + "; the libraries keep serving the lab as it was");
    return true;
  }

  void Show(const Answer& answer, const std::vector<std::string>* changes) {
    const std::vector<std::optional<Group>> groups = Groups(answer);
    const Summary summary = Summarize(answer, groups);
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
                           {"changes", changed}});
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Row& row : answer.rows) {
      if (row.kind == RowKind::Name) width_ = std::max(width_, row.name->size());
    }
    std::printf("Request %u (mode %d%s): %zu rows%s\n", answer.request, answer.mode,
                answer.fullRefresh ? ", run as 1: the first after the warm-up" : "",
                answer.rows.size(), summary.complete ? "" : ", still growing");
    for (const std::string& line : RowLines(answer.rows, width_)) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    showingMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                      .count();
    if (summary.complete) {
      std::printf("%s\n", SummaryLine(summary).c_str());
      PrintTimes(answer);
    }
    std::fflush(stdout);
  }

  // The plug-in's time beside the inspector's own, so that neither is taken for the other.
  void PrintTimes(const Answer& answer) {
    const LookTimes& times = control_.Times();
    std::printf(
        "(times: the plug-in answered this request in %.1f ms, and the %u requests of this "
        "list in %.1f ms; the inspector read and showed them in %.1f ms)\n",
        answer.milliseconds, times.requests, times.pluginMs, times.readingMs + showingMs_);
    showingMs_ = 0;
  }

  const Options& options_;
  const PluginExports& plugin_;
  const Report& report_;
  ListSetup setup_;
  Control control_;
  Lab walked_;
  bool walkedYet_ = false;
  size_t width_ = MarkColumn({});  // one width for the run, grown only by a longer name
  double showingMs_ = 0;          // writing the answers of the current look
};

}  // namespace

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
  return ListRun(options, plugin, report, std::move(setup)).Run();
}

}  // namespace inspector
