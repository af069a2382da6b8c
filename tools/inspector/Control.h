// The host's instrument-name control, as the inspector plays it: it holds the host's
// open sessions and asks GetIOControlNames as the control does. The first requests
// answer 2 while the warm-up runs; a list that carries the searching row is still
// growing and is asked for again until it is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/HostStandIn.h"
#include "tools/inspector/Options.h"
#include "tools/inspector/Plugin.h"
#include "tools/inspector/Rows.h"

namespace inspector {

struct Answer {
  unsigned request = 0;  // the number of the GetIOControlNames call, from 1
  int32_t mode = 0;
  bool fullRefresh = false;  // the first answer after the warm-up: run as mode 1
  uint32_t status = 0;
  std::vector<Row> rows;
  double milliseconds = 0;  // inside GetIOControlNames
};

// Where the time of one look went: inside the plug-in, and in the inspector's own
// reading of the answers (pauses between requests are neither).
struct LookTimes {
  unsigned requests = 0;
  double pluginMs = 0;
  double readingMs = 0;
  double wallMs = 0;  // from the first request to the complete answer, pauses included
};

// Makes `labSessions` and the sessions of the options the host's open sessions. The
// host keeps a session's base name beside its name; here they are the same. Returns the
// sessions, each once: names that differ only in case are one session to the plug-in.
std::vector<std::string> HoldOpenSessions(const Options& options,
                                          const std::vector<std::string>& labSessions);

class Control {
 public:
  Control(const Options& options, const PluginExports& plugin);

  // One look at the list as the control takes it: past the warm-up, then again while
  // the list grows. A repeat asks in mode 0, for what changed: mode 1 would start the
  // refreshes again and never end the growth, and mode 2 never shows the searching row,
  // so it cannot tell when the list is complete. `growing` is given each growing answer
  // (an unchanged one only once) and `note` what a person is told; either may be empty.
  // Null when the answer is a failure or never completes, or Ctrl-C came while it grew
  // (Interrupted(), SystemText.h); `error` says why.
  std::optional<Answer> Look(int32_t mode, std::string* error,
                             const std::function<void(const Answer&)>& growing = {},
                             const std::function<void(const std::string&)>& note = {});

  // The times of the last look.
  const LookTimes& Times() const { return times_; }
  // The last growing answer of the last look; none when its first answer was complete.
  const std::optional<Answer>& LastGrowing() const { return lastGrowing_; }

 private:
  Answer Ask(int32_t mode);

  const PluginExports& plugin_;
  hostbind::VariantRef attributes_;
  unsigned requests_ = 0;
  unsigned firstAnswered_ = 0;  // the request that ran as a full refresh
  LookTimes times_;
  std::optional<Answer> lastGrowing_;
};

}  // namespace inspector
