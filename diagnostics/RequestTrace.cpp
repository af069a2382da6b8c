// The "request" line: the modes, the answer, the lists and the time of each stage.
#include "diagnostics/RequestTrace.h"

#include "platform/Platform.h"

namespace diagnostics {

// Gathers one request's counts and stage times in members and turns them into a single line at the
// end. Begin resets them, each Record method stores its stage's result and marks the time, and
// WriteLine takes a mark of -1 to mean that the stage was not reached and leaves its fields out.
void RequestTrace::Begin(int32_t modeAsked) noexcept {
  modeAsked_ = modeAsked;
  modeRun_ = modeAsked;
  for (int64_t& reached : reached_) reached = -1;
  sources_ = {};
  sessions_ = 0;
  groups_ = {};
  start_ = platform::MicrosecondsSinceLoad();
}

void RequestTrace::Mark(Stage stage) noexcept {
  reached_[stage] = platform::MicrosecondsSinceLoad();
}

void RequestTrace::RecordRun(int32_t mode) noexcept {
  modeRun_ = mode;
  Mark(kRun);
}

void RequestTrace::RecordRefreshed(const Sources& sources) noexcept {
  sources_ = sources;
  Mark(kRefreshed);
}

void RequestTrace::RecordMerged(size_t sessions) noexcept {
  sessions_ = sessions;
  Mark(kMerged);
}

void RequestTrace::RecordOrdered(const Groups& groups) noexcept {
  groups_ = groups;
  Mark(kOrdered);
}

void RequestTrace::WriteLine(uint32_t status) noexcept {
  const int64_t now = platform::MicrosecondsSinceLoad();
  Line line("request");
  line.Number("mode", modeAsked_);
  if (reached_[kRun] >= 0) line.Number("run", modeRun_);
  // Widening from unsigned keeps the value positive: 0x80000000 is written as 2147483648.
  line.Number("status", status);
  if (reached_[kRefreshed] >= 0) {
    line.Number("logical", static_cast<int64_t>(sources_.logical))
        .Number("modular", static_cast<int64_t>(sources_.modular))
        .Number("visa", static_cast<int64_t>(sources_.visa))
        .YesNo("searching", sources_.searching);
  }
  if (reached_[kMerged] >= 0) line.Number("sessions", static_cast<int64_t>(sessions_));
  if (reached_[kOrdered] >= 0) {
    line.Number("names", static_cast<int64_t>(groups_.names))
        .Number("resources", static_cast<int64_t>(groups_.resources));
  }
  // Counted from Begin, so time spent before Run is part of this total but of no stage.
  line.Milliseconds("ms", now - start_);
  // Each stage from the end of the one before it.
  static constexpr const char* kStageNames[kStages] = {nullptr, "refresh", "merge", "order",
                                                       "assembly"};
  for (int stage = kRefreshed; stage < kStages; ++stage) {
    // A duration needs both of its ends, so the first gap stops the list: with kRun at 100,
    // kRefreshed at 1300 and kMerged still -1, only refresh=1.200 is written.
    if (reached_[stage] < 0 || reached_[stage - 1] < 0) break;
    line.Milliseconds(kStageNames[stage], reached_[stage] - reached_[stage - 1]);
  }
  Write(line);
}

}  // namespace diagnostics
