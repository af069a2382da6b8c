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
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

// Where the figure lines say they come from: the Windows build runs under Wine.
#if defined(_WIN32)
constexpr char kFigures[] = "wine";
#else
constexpr char kFigures[] = "request";
#endif
// Each run of a case is short: more runs than the sizes' own steady the medians.
constexpr int kRunsPerRepetition = 3;
// Untimed turns before each case's timed ones: right after a lab is served or another
// case ran, the same work runs slower for a moment.
constexpr std::chrono::milliseconds kSettle{500};
constexpr uint32_t kNamesOnly = 0x1000;
// The sessions of the cases that name their count.
constexpr size_t kFewNewSessions = 100;
constexpr size_t kManySessions = 10000;

// Whose sessions the host holds in a case's states.
enum class Sessions {
  kLab,          // the lab's own, in every state
  kCaseFlip,     // the lab's, and the same on the same base names in another letter case
  kNew,          // 100 on base names the state before did not have
  kNewMany,      // 10,000 such
  kUnknownMany,  // 10,000 such, a fifth of them on names that no source holds
  kRandom,       // as many as the lab's, on any of its names, none the state before had
};

struct Case {
  const char* name;  // as the figure lines name it
  LabKind lab;
  uint32_t displayFilter;
  Sessions sessions;
  bool refreshes;  // each request follows a refresh that renames a name in a hundred
};

constexpr Case kCases[] = {
    {"same", LabKind::Plain, kBothKinds, Sessions::kLab, false},
    {"case-flip", LabKind::Plain, kBothKinds, Sessions::kCaseFlip, false},
    {"new-names", LabKind::Plain, kBothKinds, Sessions::kNew, false},
    {"new-names-10000", LabKind::Plain, kBothKinds, Sessions::kNewMany, false},
    {"after-refresh", LabKind::Plain, kBothKinds, Sessions::kLab, true},
    {"unknown-10000", LabKind::Plain, kBothKinds, Sessions::kUnknownMany, false},
    {"logical-only", LabKind::Plain, kNamesOnly, Sessions::kLab, false},
    {"narrowed-same", LabKind::Narrowed, kBothKinds, Sessions::kLab, false},
    {"narrowed-random", LabKind::Narrowed, kBothKinds, Sessions::kRandom, false},
};

bool ManySessions(const Case& c) {
  return c.sessions == Sessions::kNewMany || c.sessions == Sessions::kUnknownMany;
}

// The labs of one size: both kinds, and the plain lab renamed (Renamed).
struct SizeLabs {
  Lab plain;
  Lab renamed;
  Lab narrowed;
};

// The plain lab as a refresh that changes it finds it: its logical names and VISA names
// renamed at their places.
Lab Renamed(const Lab& lab) {
  Lab renamed = lab;
  for (std::vector<std::string>* names : {&renamed.logicalNames, &renamed.visaNames}) {
    for (size_t k = 0; k < names->size(); ++k) {
      if (IsRenamedPlace(k)) ToggleRenamed((*names)[k]);
    }
  }
  return renamed;
}

// A session as hosts name most of them: its base name in another letter case, so that
// it marks its base name's row open.
standin::Session SessionOn(const std::string& base) {
  std::string name = base;
  for (char& c : name) c = FlipCase(c);
  return {.name = std::move(name), .baseName = base};
}

// The lab's sessions on the same base names, named apart (another letter case pattern):
// a host whose sessions change while their base names stay.
std::vector<standin::Session> CaseFlipped(const Lab& lab) {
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

// `count` names drawn at random from those of `sources` whose place has the parity
// `half`: two states of different halves share no base name.
using Sources = std::initializer_list<const std::vector<std::string>*>;
std::vector<const std::string*> Drawn(Sources sources, size_t half, size_t count, uint32_t seed) {
  std::vector<const std::string*> pool;
  for (const std::vector<std::string>* source : sources) {
    for (size_t k = half; k < source->size(); k += 2) pool.push_back(&(*source)[k]);
  }
  std::mt19937 engine(seed);
  count = std::min(count, pool.size());
  for (size_t k = 0; k < count; ++k) {
    const size_t other = k + std::uniform_int_distribution<size_t>(0, pool.size() - k - 1)(engine);
    std::swap(pool[k], pool[other]);
  }
  pool.resize(count);
  return pool;
}

// Half on logical names and half on VISA names of one half of the lab.
std::vector<standin::Session> NewSessions(const Lab& lab, size_t count, size_t half) {
  std::vector<standin::Session> sessions;
  for (const std::string* base : Drawn({&lab.logicalNames}, half, count / 2, 31 + half)) {
    sessions.push_back(SessionOn(*base));
  }
  for (const std::string* base : Drawn({&lab.visaNames}, half, count - count / 2, 37 + half)) {
    sessions.push_back(SessionOn(*base));
  }
  return sessions;
}

std::vector<standin::Session> UnknownSessions(const Lab& lab, size_t count, size_t half) {
  const size_t unknown = count / 5;
  std::vector<standin::Session> sessions = NewSessions(lab, count - unknown, half);
  for (size_t k = 0; k < unknown; ++k) {
    sessions.push_back(SessionOn("zz_gone" + std::to_string(half) + "_" + std::to_string(k)));
  }
  return sessions;
}

std::vector<standin::Session> RandomSessions(const Lab& lab, size_t count, size_t half) {
  std::vector<std::string> devices;
  for (const LabDevice& device : lab.devices) devices.push_back(device.name);
  std::vector<standin::Session> sessions;
  for (const std::string* base :
       Drawn({&lab.logicalNames, &devices, &lab.visaNames}, half, count, 41 + half)) {
    sessions.push_back(SessionOn(*base));
  }
  return sessions;
}

// One state of a case: what the catalogues serve at its request, the host's sessions,
// the answer they make and the floor of that answer.
struct CaseState {
  const Lab* lab = nullptr;
  std::vector<standin::Session> sessions;
  ExpectedAnswer expected;
  CheckedFloor floor;
};

// The states in the order the requests take them; a refreshing case ends on the lab it
// is filled with, so that its first request finds its catalogues changed.
std::vector<CaseState> StatesOf(const Case& c, const LabSize& size, const SizeLabs& labs) {
  const Lab& lab = c.lab == LabKind::Narrowed ? labs.narrowed : labs.plain;
  std::vector<CaseState> states;
  const auto add = [&](const Lab& served, std::vector<standin::Session> sessions) {
    states.push_back({&served, std::move(sessions), {}, {}});
  };
  switch (c.sessions) {
    case Sessions::kLab:
      if (c.refreshes) add(labs.renamed, lab.sessions);
      add(lab, lab.sessions);
      break;
    case Sessions::kCaseFlip:
      add(lab, lab.sessions);
      add(lab, CaseFlipped(lab));
      break;
    case Sessions::kNew:
    case Sessions::kNewMany:
    case Sessions::kUnknownMany:
    case Sessions::kRandom:
      for (size_t half = 0; half < 2; ++half) {
        switch (c.sessions) {
          case Sessions::kNew: add(lab, NewSessions(lab, kFewNewSessions, half)); break;
          case Sessions::kNewMany: add(lab, NewSessions(lab, kManySessions, half)); break;
          case Sessions::kUnknownMany: add(lab, UnknownSessions(lab, kManySessions, half)); break;
          default: add(lab, RandomSessions(lab, size.sessions, half)); break;
        }
      }
      break;
  }
  return states;
}

void Problem(const char* caseName, const char* sizeName, const std::string& text) {
  std::printf("problem %s/%s/%s %s\n", kFigures, caseName, sizeName, text.c_str());
}

// The refresh of every catalogue the lab has, as its source stands.
void RefreshTheLab(const Lab& lab) {
  catalogue::RefreshLogicalNames();
  catalogue::RefreshVisaNames();
  if (!lab.devices.empty()) catalogue::RefreshModularInstruments();
}

// The times of one case at one size.
struct CaseTimes {
  size_t logicalNames = 0;
  double request = 0;
  double forwarded = 0;
  double direct = 0;
};

// Runs one case at one size; false when it could not be set up. `*checked` goes false
// when a check failed.
bool RunCase(const Case& c, const LabSize& size, const SizeLabs& labs, CaseTimes* times,
             bool* checked) {
  const auto started = std::chrono::steady_clock::now();
  const char* sizeName = SizeName(size.logicalNames);
  std::vector<CaseState> states = StatesOf(c, size, labs);
  // The views of the expected rows point into the states, which stay where they are now.
  for (CaseState& state : states) {
    state.expected = ExpectAnswer(*state.lab, state.sessions, c.displayFilter);
  }
  const Lab& lab = *states.front().lab;
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(
      c.displayFilter, lab.typeClass.empty() ? std::nullopt : std::optional(lab.typeClass));
  if (!ServeAndFill(*states.back().lab, attributes)) return false;

  // Brings the host and the catalogues to the state of the next request.
  size_t refreshes = 0, republished = 0;
  const auto enter = [&](const CaseState& state) {
    standin::SetOpenSessions(state.sessions);
    if (!c.refreshes) return;
    const auto logical = catalogue::LogicalNameCatalogue().Current();
    const auto visa = catalogue::VisaResourceCatalogue().Current();
    ServeLab(*state.lab);
    RefreshTheLab(*state.lab);
    ++refreshes;
    if (catalogue::LogicalNameCatalogue().Current() != logical &&
        catalogue::VisaResourceCatalogue().Current() != visa) {
      ++republished;
    }
  };
  std::string problems;
  size_t answered = 0, wrong = 0;
  const auto check = [&](hostbind::HostHandle array, const CaseState& state) {
    ++answered;
    if (AnswerDigest(array) == state.expected.digest) return;
    if (wrong++ == 0) problems = AnswerDifference(array, state.expected);
  };
  // Each state's floor, from that state's own answer.
  bool floorsSame = true;
  for (CaseState& state : states) {
    enter(state);
    if (!FloorOfRequest(attributes, c.displayFilter, &state.floor,
                        [&](hostbind::HostHandle array) { check(array, state); })) {
      Problem(c.name, sizeName, "the answer has a shape the floor does not make");
      *checked = false;
      return true;
    }
    floorsSame = floorsSame && state.floor.same;
  }

  size_t nextRequest = 0, nextForwarded = 0, nextDirect = 0;
  const auto floorTime = [&](size_t* next, void (*floorCalls)(const FloorScript&)) {
    const CaseState& state = states[(*next)++ % states.size()];
    // The floor reads the host's sessions, so they are its state's.
    standin::SetOpenSessions(state.sessions);
    standin::lean::Rewind();
    return Seconds([&] { floorCalls(state.floor.script); });
  };
  const std::vector<TimedCase> timed = {
      {"forwarded floor", [&] { return floorTime(&nextForwarded, ForwardedFloor); }},
      {"direct floor", [&] { return floorTime(&nextDirect, DirectFloor); }},
      {c.name, [&] {
         const CaseState& state = states[nextRequest++ % states.size()];
         enter(state);
         KdRawHandle array = nullptr;
         const double seconds = TimeAsk(kModeAsTheyStand, attributes, &array);
         check(hostbind::HostHandle{array}, state);
         return seconds;
       }}};
  const auto settleFrom = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - settleFrom < kSettle) TimeInTurns(timed, 1);
  const std::vector<double> medians = TimeInTurns(timed, size.repetitions * kRunsPerRepetition);

  // One counted request, the next in turn.
  const CaseState& counted = states[nextRequest++ % states.size()];
  enter(counted);
  standin::lean::Rewind();
  KdRawHandle array = nullptr;
  StartCounting();
  Ask(kModeAsTheyStand, attributes, &array);
  const AllocationCount count = StopCounting();
  check(hostbind::HostHandle{array}, counted);

  times->logicalNames = size.logicalNames;
  times->forwarded = medians[0];
  times->direct = medians[1];
  times->request = medians[2];
  const double ratio = times->request / times->forwarded;
  const double direct = times->request / times->direct;
  const auto allocations = static_cast<unsigned long long>(count.allocations);
  std::printf("  %-16s %4s %9.3f ms  ratio %5.2f  direct %5.2f  floors %8.3f, %8.3f ms  "
              "%5llu allocations; %zu session%s, %zu state%s; shows %s; %zu of %zu answers "
              "as expected%s (%.1f s)\n",
              c.name, sizeName, times->request * 1e3, ratio, direct, times->forwarded * 1e3,
              times->direct * 1e3, allocations, counted.sessions.size(),
              counted.sessions.size() == 1 ? "" : "s", states.size(),
              states.size() == 1 ? "" : "s", counted.expected.summary.c_str(), answered - wrong,
              answered, c.refreshes ? (", " + std::to_string(republished) + " of " +
                                       std::to_string(refreshes) + " refreshes republished")
                                          .c_str()
                                    : "",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  if (wrong > 0) {
    Problem(c.name, sizeName, std::to_string(wrong) + " answers not as expected; the first: " +
                                  problems);
    *checked = false;
  }
  if (!floorsSame) {
    Problem(c.name, sizeName, "the floor's host calls differ from the request's");
    *checked = false;
  }
  if (republished != refreshes) {
    Problem(c.name, sizeName, "a refresh left a list standing");
    *checked = false;
  }
#if defined(_WIN32)
  std::printf("figure wine/%s/%s ratio=%.3f direct=%.3f\n", c.name, sizeName, ratio, direct);
#else
  std::printf("figure request/%s/%s ratio=%.3f direct=%.3f allocations=%llu\n", c.name, sizeName,
              ratio, direct, allocations);
#endif
  PrintFigure("case", "%s %zu %zu %zu %.9f %.9f %.9f %llu", c.name, size.logicalNames,
              size.visaNames, counted.sessions.size(), times->request, times->forwarded,
              times->direct, allocations);
  std::fflush(stdout);
  return true;
}

// "a,b": the growth of each tenfold step, from one size's figure to the next.
template <typename Figure>
std::string Steps(const std::vector<CaseTimes>& sizes, Figure figure, bool asExcess = false) {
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
void PrintGrowth(const char* caseName, const std::vector<CaseTimes>& sizes) {
  if (sizes.size() < 2) return;
  std::string steps;
  for (size_t k = 1; k < sizes.size(); ++k) {
    if (k > 1) steps += ',';
    steps.append(SizeName(sizes[k - 1].logicalNames)).append("-");
    steps.append(SizeName(sizes[k].logicalNames));
  }
  // The request's growth over the forwarded floor's is the growth of their ratio.
  std::printf("growth %s/%s steps=%s request=%s forwarded=%s direct=%s over-forwarded=%s\n",
              kFigures, caseName, steps.c_str(),
              Steps(sizes, [](const CaseTimes& s) { return s.request; }).c_str(),
              Steps(sizes, [](const CaseTimes& s) { return s.forwarded; }).c_str(),
              Steps(sizes, [](const CaseTimes& s) { return s.direct; }).c_str(),
              Steps(sizes, [](const CaseTimes& s) { return s.request / s.forwarded; }, true)
                  .c_str());
}

}  // namespace

int RunRequestCases(hostbind::VariantRef warmUpAttributes,
                    const std::vector<std::string_view>& only) {
  if (!PastWarmUp(warmUpAttributes)) {
    std::fprintf(stderr, "the warm-up did not finish\n");
    return 1;
  }
  std::printf("Request cases against their forwarded and direct floors; medians of %s "
              "interleaved runs\n", RepetitionsText(kRunsPerRepetition).c_str());
  // Names of sizes among `only` choose sizes, the others cases.
  std::vector<std::string_view> sizes, cases;
  for (std::string_view name : only) {
    const auto named = [&](const LabSize& size) { return name == SizeName(size.logicalNames); };
    const bool isSize = std::any_of(std::begin(kLabSizes), std::end(kLabSizes), named);
    (isSize ? sizes : cases).push_back(name);
  }
  const auto chosen = [](const std::vector<std::string_view>& names, std::string_view name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
  };
  bool checked = true;
  std::map<std::string, std::vector<CaseTimes>> byCase;
  for (const LabSize& size : kLabSizes) {
    if (!chosen(sizes, SizeName(size.logicalNames))) continue;
    SizeLabs labs{MakeLab(size), {}, MakeLab(size, LabKind::Narrowed)};
    labs.renamed = Renamed(labs.plain);
    std::printf("E=%zu logical names, R=%zu VISA names, S=%zu sessions of the lab; narrowed "
                "lab: %zu devices, type class %s (one name in %zu)\n",
                size.logicalNames, size.visaNames, size.sessions, labs.narrowed.devices.size(),
                labs.narrowed.typeClass.c_str(), kNarrowedOneIn);
    for (const Case& c : kCases) {
      if (ManySessions(c) && size.logicalNames < kManySessions) continue;
      if (!chosen(cases, c.name)) continue;
      CaseTimes times;
      if (!RunCase(c, size, labs, &times, &checked)) return 1;
      byCase[c.name].push_back(times);
    }
  }
  for (const Case& c : kCases) PrintGrowth(c.name, byCase[c.name]);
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
