// `list`: asks GetIOControlNames as the host's instrument-name control does and shows
// the answers. The first requests answer 2 while the warm-up runs; a list that carries
// the searching row is still growing and is asked for again until it is complete.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/inspector/Commands.h"
#include "tools/inspector/LabBackends.h"
#include "tools/inspector/Rows.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr unsigned char kIvi[] = {3, 'I', 'V', 'I'};
constexpr uint32_t kApplication = 1;
constexpr int32_t kWarmingUp = 2;
constexpr milliseconds kWarmUpPause{50};
constexpr milliseconds kGrowingPause{250};
constexpr auto kPatience = std::chrono::seconds(120);  // for the warm-up, and for growth

struct Answer {
  unsigned request = 0;  // the number of the GetIOControlNames call, from 1
  int32_t mode = 0;
  uint32_t status = 0;
  std::vector<Row> rows;
};

const char* StatusMeaning(uint32_t status) {
  switch (status) {
    case 1:
      return "no result pointer";
    case 5:
      return "wrong control type or mode";
    case 6:
      return "out of memory";
    case 7:
      return "a host call failed";
    default:
      return "a failing status of the host's open-session query";
  }
}

class Control {
 public:
  Control(const Options& options, const PluginExports& plugin)
      : options_(options),
        plugin_(plugin),
        attributes_(standin::MakeControlAttributes(static_cast<uint32_t>(options.shown),
                                                   options.typeClass)) {}

  Answer Ask(int32_t mode) {
    Answer answer;
    answer.request = ++requests_;
    answer.mode = mode;
    KdRawHandle array = nullptr;
    answer.status =
        plugin_.GetIOControlNames(kApplication, kIvi, nullptr, &array, attributes_.value, mode);
    if (answer.status == 0 && array != nullptr) {
      answer.rows = ReadRows(standin::ReadArray(hostbind::HostHandle{array}));
      standin::ReleaseAsHost(hostbind::HostHandle{array});  // the control is done with it
    }
    standin::ClearCalls();  // only the faults matter here, and a watch runs long
    return answer;
  }

  // One look at the list as the control takes it: past the warm-up, then again while
  // the list grows, each answer shown (an unchanged growing one only once). A repeat
  // asks in mode 0, for what changed: mode 1 would start the refreshes again and never
  // end the growth, and mode 2 never shows the searching row, so it cannot tell when
  // the list is complete.
  // Null when the answer is a failure or never completes; `error` says why.
  std::optional<Answer> Look(int32_t mode, std::string* error) {
    const auto deadline = Clock::now() + kPatience;
    Answer answer = Ask(mode);
    unsigned warmUps = 0;
    while (answer.status == kWarmingUp) {
      if (Clock::now() > deadline) {
        *error = "the warm-up did not finish within two minutes";
        return std::nullopt;
      }
      ++warmUps;
      std::this_thread::sleep_for(kWarmUpPause);
      answer = Ask(mode);
    }
    if (firstAnswered_ == 0) firstAnswered_ = answer.request;
    if (warmUps > 0) {
      Note("answered 2 to " + std::to_string(warmUps) + (warmUps == 1 ? " request" : " requests") +
           " while the warm-up ran; the first answer after it is a full refresh");
    }
    std::vector<Row> shown;
    while (answer.status == 0 && IsGrowing(answer.rows)) {
      if (answer.rows.size() != shown.size() || RowLines(answer.rows) != RowLines(shown)) {
        Show(answer, false);
        shown = answer.rows;
        Note("the list is still growing: a source is being read; asking again");
      }
      if (Clock::now() > deadline) {
        *error = "the list was still growing after two minutes";
        return std::nullopt;
      }
      std::this_thread::sleep_for(kGrowingPause);
      answer = Ask(0);
    }
    if (answer.status != 0) {
      *error = "GetIOControlNames answered " + std::to_string(answer.status) + " (" +
               StatusMeaning(answer.status) + ")";
      return std::nullopt;
    }
    return answer;
  }

  void Show(const Answer& answer, bool complete,
            const std::vector<std::string>* changes = nullptr) {
    if (options_.json) {
      std::string json = "{\"request\":" + std::to_string(answer.request) +
                         ",\"mode\":" + std::to_string(answer.mode) +
                         ",\"status\":" + std::to_string(answer.status) +
                         ",\"complete\":" + (complete ? "true" : "false") +
                         ",\"rows\":" + RowsJson(answer.rows);
      if (changes != nullptr) {
        json += ",\"changes\":[";
        for (size_t i = 0; i < changes->size(); ++i) {
          json += (i > 0 ? "," : "") + JsonString((*changes)[i]);
        }
        json += "]";
      }
      std::printf("%s}\n", json.c_str());
    } else {
      std::printf("Request %u (mode %d%s): %zu rows%s\n", answer.request, answer.mode,
                  answer.request == firstAnswered_ ? ", run as 1: the first after the warm-up" : "",
                  answer.rows.size(), complete ? "" : ", still growing");
      for (const std::string& line : RowLines(answer.rows)) std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
  }

  // What a person is told between answers; on standard error with --json.
  void Note(const std::string& text) {
    std::fprintf(options_.json ? stderr : stdout, "(%s)\n", text.c_str());
    std::fflush(options_.json ? stderr : stdout);
  }

 private:
  const Options& options_;
  const PluginExports& plugin_;
  hostbind::VariantRef attributes_;
  unsigned requests_ = 0;
  unsigned firstAnswered_ = 0;  // the request that ran as a full refresh
};

// The names that are in `after` and not in `before` ("+ name") and the other way round
// ("- name"); a name whose open mark changed is both.
std::vector<std::string> Changes(const std::vector<Row>& before, const std::vector<Row>& after) {
  const auto names = [](const std::vector<Row>& rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows) {
      if (row.kind == RowKind::Name)
        labels.push_back(*row.name + (row.open ? " (open session)" : ""));
    }
    return labels;
  };
  const std::vector<std::string> old = names(before);
  const std::vector<std::string> now = names(after);
  std::vector<std::string> changes;
  for (const std::string& name : old) {
    if (std::find(now.begin(), now.end(), name) == now.end()) changes.push_back("- " + name);
  }
  for (const std::string& name : now) {
    if (std::find(old.begin(), old.end(), name) == old.end()) changes.push_back("+ " + name);
  }
  return changes;
}

// The host's open sessions: the lab's and those of the options. The host keeps a
// session's base name beside its name; here they are the same.
size_t HoldOpenSessions(const Options& options, const std::vector<std::string>& labSessions) {
  std::vector<standin::Session> open;
  for (const std::string& name : labSessions) open.push_back(standin::Session{name, name});
  for (const std::string& name : options.sessions) open.push_back(standin::Session{name, name});
  const size_t count = open.size();
  standin::SetOpenSessions(std::move(open));
  return count;
}

}  // namespace

int RunList(const Options& options, const PluginExports& plugin,
            const std::vector<std::string>& labSessions, LabSource* source) {
  const size_t sessions = HoldOpenSessions(options, labSessions);

  Control control(options, plugin);
  static constexpr const char* kShown[] = {"logical names", "VISA names", "both"};
  control.Note(std::string("asking GetIOControlNames as the control does; display filter: ") +
               kShown[(static_cast<uint32_t>(options.shown) >> 12) - 1] +
               ", type class: " + options.typeClass.value_or("(none)") + ", " +
               std::to_string(sessions) + " open session" + (sessions == 1 ? "" : "s"));
  std::string error;
  std::optional<Answer> answer = control.Look(options.mode, &error);
  if (!answer) {
    std::fprintf(stderr, "ivinames-inspect: %s\n", error.c_str());
    return kExitFailed;
  }
  control.Show(*answer, true);
  for (unsigned round = 1; options.watch && (!options.watchCount || round <= *options.watchCount);
       ++round) {
    std::this_thread::sleep_for(
        milliseconds(static_cast<long long>(options.intervalSeconds * 1000)));
    if (source != nullptr) {
      std::string labError;
      if (std::optional<Lab> lab = source->Changed(&labError)) {
        control.Note("the lab file changed: the libraries now serve it");
        HoldOpenSessions(options, lab->sessions);
        ServeLab(std::move(*lab));
      } else if (!labError.empty()) {
        control.Note(labError + "; the libraries keep serving the lab as it was");
      }
    }
    std::optional<Answer> next = control.Look(options.mode, &error);
    if (!next) {
      std::fprintf(stderr, "ivinames-inspect: %s\n", error.c_str());
      return kExitFailed;
    }
    const std::vector<std::string> changes = Changes(answer->rows, next->rows);
    if (options.json) {
      control.Show(*next, true, &changes);
    } else {
      std::printf("Request %u (mode %d): %s\n", next->request, next->mode,
                  changes.empty() ? "no change" : "changed");
      for (const std::string& change : changes) std::printf("  %s\n", change.c_str());
      std::fflush(stdout);
    }
    answer = std::move(next);
  }
  return kExitOk;
}

}  // namespace inspector
