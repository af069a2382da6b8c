#include "bench/RequestFloorCases.h"

#include "bench/AllocationCount.h"
#include "bench/Lab.h"
#include "bench/LabAnswer.h"
#include "bench/LabScenario.h"
#include "bench/MedianTiming.h"
#include "bench/RequestEntry.h"
#include "bench/RequestFloorRun.h"
#include "catalogue/Catalogue.h"
#include "tools/host/LeanHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

constexpr size_t kCases = 3;
// Each run of a case is short, and the two labs with three cases and two floors each
// still take well under a minute: more runs than the sizes' own steady the medians.
constexpr int kRunsPerRepetition = 3;
constexpr std::chrono::seconds kSettle{2};
constexpr const char* kCaseNames[kCases] = {"same", "changing", "after-refresh"};

// The medians of one size of one lab.
struct SizeTimes {
  size_t logicalNames = 0;
  double forwarded = 0;
  double direct = 0;
  double request[kCases] = {};
};

// The lab's sessions named apart from the lab's own (another letter case pattern on the
// same base names and lengths): a host whose open sessions change between requests.
std::vector<standin::Session> OtherSessions(const Lab& lab) {
  std::vector<standin::Session> sessions = lab.sessions;
  for (standin::Session& session : sessions) {
    std::string& name = *session.name;
    const std::string& base = *session.baseName;
    // The first letter that the lab flipped goes back to the base's case.
    const auto differs = std::mismatch(name.begin(), name.end(), base.begin()).first;
    if (differs != name.end()) *differs = base[static_cast<size_t>(differs - name.begin())];
  }
  return sessions;
}

void Problem(const char* prefix, const char* what, const char* sizeName,
             const std::string& text) {
  std::printf("problem %s/%s/%s %s\n", prefix, what, sizeName, text.c_str());
}

// The refresh of every catalogue the lab has, as its source stands.
void RefreshTheLab(const Lab& lab) {
  catalogue::RefreshLogicalNames();
  catalogue::RefreshVisaNames();
  if (!lab.devices.empty()) catalogue::RefreshModularInstruments();
}

// One timed turn of a floor, on a rewound host.
double FloorTime(const CheckedFloor& floor, void (*floorCalls)(const FloorScript&)) {
  standin::lean::Rewind();
  return Seconds([&] { floorCalls(floor.script); });
}

// The first request after a refresh that changed both large lists (one more logical name
// and one more VISA name, on and off in turns), so that they are published anew: a
// refresh that finds its source unchanged leaves its list standing, which is what
// `after-refresh` meets. Beside both floors, in turns; a line of its own,
// `figure PREFIX-changed/after-refresh/SIZE`, so that the three cases' lines stay as
// they are.
void RunChangedRefresh(const char* prefix, const LabSize& size, const Lab& lab,
                       const CheckedFloor& floor, hostbind::VariantRef attributes,
                       bool* checked) {
  Lab changed = lab;
  changed.logicalNames.push_back("zz_added_logical");
  if (!changed.logicalDrivers.empty()) changed.logicalDrivers.push_back(0);
  changed.visaNames.push_back("TCPIP0::10.99.99.99::inst0::INSTR");
  bool servingChanged = false;
  const auto refresh = [&] {
    standin::SetOpenSessions(lab.sessions);
    servingChanged = !servingChanged;
    ServeLab(servingChanged ? changed : lab);
    RefreshTheLab(lab);
  };
  const std::vector<TimedCase> timed = {
      {"forwarded floor", [&] { return FloorTime(floor, ForwardedFloor); }},
      {"direct floor", [&] { return FloorTime(floor, DirectFloor); }},
      {"after-change", [&] {
         refresh();
         return TimeAsk(kModeAsTheyStand, attributes);
       }}};
  const std::vector<double> medians = TimeInTurns(timed, size.repetitions);
  refresh();
  standin::lean::Rewind();
  KdRawHandle array = nullptr;
  StartCounting();
  Ask(kModeAsTheyStand, attributes, &array);
  const AllocationCount counted = StopCounting();
  const AnswerCheck answer = CheckAnswer(hostbind::HostHandle{array}, servingChanged ? changed : lab);
  const char* sizeName = SizeName(size.logicalNames);
  const auto allocations = static_cast<unsigned long long>(counted.allocations);
  std::printf("    %-13s %8.3f ms  ratio %5.2f  direct %5.2f  %6llu allocations, %.2f MB; "
              "shows %s\n",
              "after-change", medians[2] * 1e3, medians[2] / medians[0], medians[2] / medians[1],
              allocations, counted.bytes / 1e6, answer.summary.c_str());
  if (!answer.matches) {
    Problem(prefix, "after-change", sizeName, "the answer is not the lab's: " + answer.summary);
    *checked = false;
  }
  std::printf("figure %s-changed/after-refresh/%s ratio=%.3f direct=%.3f allocations=%llu\n",
              prefix, sizeName, medians[2] / medians[0], medians[2] / medians[1], allocations);
  // The lab as it was, for what comes after.
  ServeLab(lab);
  RefreshTheLab(lab);
}

// One size of one lab: each case beside both floors, in turns. False when the lab could
// not be set up; `*checked` goes false when a check failed.
bool RunCases(const char* prefix, const LabSize& size, const Lab& lab, SizeTimes* times,
              bool* checked) {
  const char* sizeName = SizeName(size.logicalNames);
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(
      kBothKinds, lab.typeClass.empty() ? std::nullopt : std::optional(lab.typeClass));
  if (!ServeAndFill(lab, attributes)) return false;
  CheckedFloor floor;
  if (!FloorOfRequest(attributes, &floor)) return false;
  if (!floor.same) {
    Problem(prefix, "floor", sizeName, "the floor's host calls differ from the request's");
    *checked = false;
  }
  const auto other = OtherSessions(lab);
  // Untimed set-up of each case's request; the request itself is timed. `changing`
  // always brings the set that the request before it did not see.
  bool showingOther = false;
  auto show = [&](bool otherSet) {
    showingOther = otherSet;
    standin::SetOpenSessions(otherSet ? other : lab.sessions);
  };
  const std::function<void()> setUps[kCases] = {
      [&] { show(false); },
      [&] { show(!showingOther); },
      [&] {
        show(false);
        RefreshTheLab(lab);
      }};
  std::vector<TimedCase> timed = {
      {"forwarded floor", [&] { return FloorTime(floor, ForwardedFloor); }},
      {"direct floor", [&] { return FloorTime(floor, DirectFloor); }}};
  for (size_t k = 0; k < kCases; ++k) {
    timed.push_back({kCaseNames[k], [&, k] {
                       setUps[k]();
                       return TimeAsk(kModeAsTheyStand, attributes);
                     }});
  }
  // Untimed turns first: right after a lab is served, and most in the process's first
  // seconds, the same work ran up to twice as long for a second or more.
  const auto settleFrom = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - settleFrom < kSettle) TimeInTurns(timed, 1);
  const std::vector<double> medians = TimeInTurns(timed, size.repetitions * kRunsPerRepetition);
  times->logicalNames = size.logicalNames;
  times->forwarded = medians[0];
  times->direct = medians[1];
  std::printf("  E=%6zu R=%6zu S=%5zu D=%4zu%s  floor forwarded %8.3f ms, direct %8.3f ms "
              "(%zu rows; the floors make the request's calls: %s)\n",
              size.logicalNames, size.visaNames, size.sessions, lab.devices.size(),
              lab.typeClass.empty() ? "" : (", type class " + lab.typeClass).c_str(),
              times->forwarded * 1e3, times->direct * 1e3, floor.script.slots,
              floor.same ? "yes" : "NO");
  for (size_t k = 0; k < kCases; ++k) {
    const double request = medians[k + 2];
    times->request[k] = request;
    // One counted request of the case, after its set-up; its answer is checked.
    setUps[k]();
    standin::lean::Rewind();
    KdRawHandle array = nullptr;
    StartCounting();
    Ask(kModeAsTheyStand, attributes, &array);
    const AllocationCount counted = StopCounting();
    const AnswerCheck answer = CheckAnswer(hostbind::HostHandle{array}, lab);
    const auto allocations = static_cast<unsigned long long>(counted.allocations);
    std::printf("    %-13s %8.3f ms  ratio %5.2f  direct %5.2f  %6llu allocations, %.2f MB; "
                "shows %s\n",
                kCaseNames[k], request * 1e3, request / times->forwarded,
                request / times->direct, allocations, counted.bytes / 1e6,
                answer.summary.c_str());
    if (!answer.matches) {
      Problem(prefix, kCaseNames[k], sizeName, "the answer is not the lab's: " + answer.summary);
      *checked = false;
    }
    std::printf("figure %s/%s/%s ratio=%.3f direct=%.3f allocations=%llu\n", prefix,
                kCaseNames[k], sizeName, request / times->forwarded, request / times->direct,
                allocations);
    PrintFigure("case", "%s %s %zu %zu %zu %.9f %.9f %.9f %llu", prefix, kCaseNames[k],
                size.logicalNames, size.visaNames, size.sessions, request, times->forwarded,
                times->direct, allocations);
  }
  RunChangedRefresh(prefix, size, lab, floor, attributes, checked);
  return true;
}

// "a,b": the growth of each tenfold step, from one size's figure to the next.
template <typename Figure>
std::string Steps(const std::vector<SizeTimes>& sizes, Figure figure, bool asExcess = false) {
  std::string text;
  for (size_t k = 1; k < sizes.size(); ++k) {
    char step[32];
    const double growth = figure(sizes[k]) / figure(sizes[k - 1]);
    if (asExcess) {
      std::snprintf(step, sizeof step, "%+.1f%%", (growth - 1) * 100);
    } else {
      std::snprintf(step, sizeof step, "%.2f", growth);
    }
    if (k > 1) text += ',';
    text += step;
  }
  return text;
}

// A line per case: its growth per tenfold step against the floors' own.
void PrintGrowth(const char* prefix, const std::vector<SizeTimes>& sizes) {
  std::string steps;
  for (size_t k = 1; k < sizes.size(); ++k) {
    if (k > 1) steps += ',';
    steps.append(SizeName(sizes[k - 1].logicalNames)).append("-");
    steps.append(SizeName(sizes[k].logicalNames));
  }
  const auto forwarded = [](const SizeTimes& size) { return size.forwarded; };
  const auto direct = [](const SizeTimes& size) { return size.direct; };
  for (size_t c = 0; c < kCases; ++c) {
    const auto request = [c](const SizeTimes& size) { return size.request[c]; };
    // The request's growth over the forwarded floor's is the growth of their ratio.
    const auto ratio = [c](const SizeTimes& size) { return size.request[c] / size.forwarded; };
    std::printf("growth %s/%s steps=%s request=%s forwarded=%s direct=%s over-forwarded=%s\n",
                prefix, kCaseNames[c], steps.c_str(), Steps(sizes, request).c_str(),
                Steps(sizes, forwarded).c_str(), Steps(sizes, direct).c_str(),
                Steps(sizes, ratio, true).c_str());
  }
}

// Every size of one lab, then its growth lines.
bool RunLab(const char* prefix, LabKind kind, bool* checked) {
  std::vector<SizeTimes> sizes;
  for (const LabSize& size : kLabSizes) {
    SizeTimes times;
    if (!RunCases(prefix, size, MakeLab(size, kind), &times, checked)) return false;
    sizes.push_back(times);
  }
  PrintGrowth(prefix, sizes);
  return true;
}

}  // namespace

int RunRequestCases(hostbind::VariantRef warmUpAttributes) {
  if (!PastWarmUp(warmUpAttributes)) {
    std::fprintf(stderr, "the warm-up did not finish\n");
    return 1;
  }
  std::printf("Request cases against the forwarded and the direct floor; medians of %s "
              "interleaved runs\n", RepetitionsText(kRunsPerRepetition).c_str());
  bool checked = true;
  std::printf("The plain lab (no modular instruments, no type class):\n");
  if (!RunLab("request", LabKind::Plain, &checked)) return 1;
  std::printf("The narrowed lab (modular instruments, a type class that one name in four "
              "carries):\n");
  if (!RunLab("narrowed", LabKind::Narrowed, &checked)) return 1;
  return checked ? 0 : 1;
}

int RunFirstAnswer(hostbind::VariantRef attributes) {
  const LabSize& largest = kLabSizes[std::size(kLabSizes) - 1];
  const Lab lab = MakeLab(largest);
  ServeLab(lab);
  standin::SetOpenSessions(lab.sessions);
  double firstAnswer = 0;
  if (!PastWarmUp(attributes, &firstAnswer)) {
    std::fprintf(stderr, "the warm-up did not finish\n");
    return 1;
  }
  std::printf("figure request/first-answer/%s ms=%.1f\n", SizeName(largest.logicalNames),
              firstAnswer * 1e3);
  return 0;
}

}  // namespace bench
