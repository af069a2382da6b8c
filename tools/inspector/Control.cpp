// Asking for the list as the control does.
#include "tools/inspector/Control.h"

#include <chrono>
#include <thread>

#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr unsigned char kIvi[] = {3, 'I', 'V', 'I'};
constexpr uint32_t kApplication = 1;
// Ask leaves firstAnswered_ unset for as long as this status comes back, and Look repeats the
// request on it.
constexpr int32_t kWarmingUp = 2;
constexpr milliseconds kWarmUpPause{50};
// The "still growing" note in Look spells this pause out as 0.25 s and the patience below as two
// minutes, so the texts have to change with the values.
constexpr milliseconds kGrowingPause{250};
// Look works out one deadline from this, so the two phases share it: a warm-up of 30 s leaves 90 s
// for the growth.
constexpr auto kPatience = std::chrono::seconds(120);  // for the warm-up, and for growth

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

}  // namespace

// Lab sessions are taken before those of the options, so the lab's spelling is the one returned.
// With DMM1 in the lab and dmm1 in the options, the host holds both, while the result has DMM1
// alone.
std::vector<std::string> HoldOpenSessions(const Options& options,
                                          const std::vector<std::string>& labSessions) {
  std::vector<standin::Session> open;
  std::vector<std::string> distinct;
  const auto hold = [&](const std::string& name) {
    open.push_back(standin::Session{name, name});
    for (const std::string& known : distinct) {
      if (SameName(known, name)) return;
    }
    distinct.push_back(name);
  };
  for (const std::string& name : labSessions) hold(name);
  for (const std::string& name : options.sessions) hold(name);
  standin::SetOpenSessions(std::move(open));
  return distinct;
}

// The plug-in's exports are kept by reference and must outlive the control. The attributes are
// built once, from the filter and the type class, and serve every request.
Control::Control(const Options& options, const PluginExports& plugin)
    : plugin_(plugin),
      attributes_(standin::MakeControlAttributes(static_cast<uint32_t>(options.shown),
                                                 options.typeClass)) {}

// Makes one request and files its times. The request number runs on for the life of the control,
// whereas Look sets times_ back at its start.
Answer Control::Ask(int32_t mode) {
  Answer answer;
  answer.request = ++requests_;
  answer.mode = mode;
  KdRawHandle array = nullptr;
  const auto asked = Clock::now();
  answer.status =
      plugin_.GetIOControlNames(kApplication, kIvi, nullptr, &array, attributes_.value, mode);
  const auto answered = Clock::now();
  // The rows must be read before the array is released. With a failing status or a null array the
  // answer simply has no rows.
  if (answer.status == 0 && array != nullptr) {
    answer.rows = ReadRows(standin::ReadArray(hostbind::HostHandle{array}));
    standin::ReleaseAsHost(hostbind::HostHandle{array});  // the control is done with it
  }
  const auto read = Clock::now();
  using Ms = std::chrono::duration<double, std::milli>;
  answer.milliseconds = Ms(answered - asked).count();
  ++times_.requests;
  times_.pluginMs += answer.milliseconds;
  times_.readingMs += Ms(read - answered).count();
  // Zero stands for "none yet", which works because requests count from 1. If requests 1 to 3
  // answer 2 and request 4 answers anything else, 4 is stored and only that answer gets
  // fullRefresh.
  if (answer.status != kWarmingUp && firstAnswered_ == 0) firstAnswered_ = answer.request;
  answer.fullRefresh = answer.request == firstAnswered_;
  standin::ClearCalls();  // only the faults matter here, and a watch runs long
  return answer;
}

std::optional<Answer> Control::Look(int32_t mode, std::string* error,
                                    const std::function<void(const Answer&)>& growing,
                                    const std::function<void(const std::string&)>& note) {
  const auto started = Clock::now();
  const auto deadline = started + kPatience;
  times_ = {};
  lastGrowing_.reset();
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
  if (warmUps > 0 && note) {
    note("the plug-in was still starting (loading the back-end libraries) and answered "
         "\"not yet\" (status 2) to " +
         (warmUps == 1 ? std::string("1 request") : std::to_string(warmUps) + " requests") +
         "; the first answer after that is a full refresh (mode 1), whatever mode is asked "
         "for, so --mode shows from the second answer on");
  }
  std::vector<Row> shown;
  bool first = true;
  unsigned unshown = 0;  // growing answers that repeated the one shown
  // A long wait is told as it goes, at 5, 10, 20, 40 ... seconds, so that a slow source
  // is not taken for a hang.
  auto nextWaitNote = std::chrono::seconds(5);
  // `next` is the number just after the run of repeats. If request 4 was shown, 5 to 7 repeated it
  // and 8 differs, unshown is 3 and next is 8, which gives "requests 5 to 7".
  const auto noteUnshown = [&](unsigned next) {
    if (unshown == 0 || !note) return;
    note(unshown == 1 ? "request " + std::to_string(next - 1) + " gave the same list and is not shown"
                      : "requests " + std::to_string(next - unshown) + " to " +
                            std::to_string(next - 1) + " gave the same list and are not shown");
    unshown = 0;
  };
  while (answer.status == 0 && IsGrowing(answer.rows)) {
    // `first` is needed because `shown` starts empty and could not otherwise be told from a list
    // already passed on.
    if (first || !SameRows(answer.rows, shown)) {
      noteUnshown(answer.request);
      if (growing) growing(answer);
      if (note) note("the list is still growing: a source is being read; asking again");
      shown = answer.rows;
      first = false;
    } else {
      ++unshown;
    }
    lastGrowing_ = answer;
    if (const auto waited = Clock::now() - started; waited >= nextWaitNote && note) {
      // The current answer may itself be one of the repeats, so the run ends at its own number and
      // the next one is passed.
      noteUnshown(answer.request + 1);
      note("still growing after " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
           " s: a source is still being read; asking again every 0.25 s, for two minutes at "
           "most");
      nextWaitNote *= 2;
    }
    if (Clock::now() > deadline) {
      *error = "the list was still growing after two minutes";
      return std::nullopt;
    }
    if (Interrupted()) {
      *error = "stopped by Ctrl-C while the list was still growing";
      return std::nullopt;
    }
    std::this_thread::sleep_for(kGrowingPause);
    // Once the list has grown, the answer returned carries mode 0, whatever mode the caller gave.
    answer = Ask(0);
  }
  noteUnshown(answer.request);
  times_.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // A failing status also ends the growing loop, so failures of the first request and of a repeat
  // are both reported here.
  if (answer.status != 0) {
    *error = "GetIOControlNames answered " + std::to_string(answer.status) + " (" +
             StatusMeaning(answer.status) + ")";
    return std::nullopt;
  }
  return answer;
}

}  // namespace inspector
