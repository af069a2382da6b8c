// The name-list request on the minimal host, against its floor, at three lab sizes.
//
// The catalogues are filled as in use: the stand-in back-end libraries serve the lab
// (LabScenario.h) and one full request refreshes them. Then, for each size, in turns:
//  - a request in mode 2 (the catalogues as they stand);
//  - the floor: the same host calls with the same arguments, through the system's
//    forwarding entries, and straight to the host (RequestFloor.h); before timing, a
//    traced run of each shows that the floor makes exactly the request's calls;
//  - a request in mode 0 that finds nothing changed, and its three change queries alone;
//  - the mode-2 request once more, which shows how far apart two medians of the same
//    work fall on the machine at that moment.
// Then one counted request per size (AllocationCount.h), and at the largest size a
// logical-name refresh against its back-end calls alone and against a natural-order sort
// of the same entries.
//
// `--cases [CASE...]` times only the request as hosts meet it, and `--first-answer` only
// the first answer after loading (RequestFloorCases.h).
#include "backend/BackendState.h"
#include "bench/AllocationCount.h"
#include "bench/Lab.h"
#include "bench/LabScenario.h"
#include "bench/MedianTiming.h"
#include "bench/RequestEntry.h"
#include "bench/RefreshCalls.h"
#include "bench/RequestFloor.h"
#include "bench/RequestFloorCases.h"
#include "bench/RequestFloorRun.h"
#include "catalogue/Catalogue.h"
#include "catalogue/NaturalOrder.h"
#include "hostbind/HostSettings.h"
#include "platform/Platform.h"
#include "tools/host/LeanHost.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The three change queries of a mode-0 request, as it makes them.
void ChangeQueries() {
  if (auto changed = backend::ConfigurationEntries().IviIni_ConfigurationChanged.Get()) {
    uint8_t flag = 0;
    changed(backend::CurrentConfigurationHandle(), &flag);
  }
  if (auto current = backend::ModularEntries().zoModInst_IsConfigurationCurrent.Get()) {
    uint16_t flag = 0;
    current(backend::CurrentModularSession(), &flag);
  }
  if (auto needed = backend::VisaEntries().IviIni_GetVisaRefreshNeeded.Get()) {
    uint16_t flag = 0;
    needed(&flag);
  }
}

struct SizeResult {
  double request = 0;
  double forwardedFloor = 0;
  double directFloor = 0;
};

// Checks the floor against the request, then times everything for one size.
bool RunSize(const bench::LabSize& size, const bench::Lab& lab,
             hostbind::VariantRef attributes, SizeResult* previous) {
  if (!bench::ServeAndFill(lab, attributes)) return false;
  bench::CheckedFloor floor;
  if (!bench::FloorOfRequest(attributes, bench::kBothKinds, &floor)) return false;
  const bench::FloorScript& script = floor.script;
  const standin::lean::CallTrace& request = floor.request;
  const bool same = floor.same;

  constexpr int kQueryRounds = 1000;
  const std::vector<double> medians = bench::TimeInTurns(
      {{"mode 2", [&] { return bench::TimeAsk(bench::kModeAsTheyStand, attributes); }},
       {"forwarded floor",
        [&] {
          standin::lean::Rewind();
          return bench::Seconds([&] { bench::ForwardedFloor(script); });
        }},
       {"direct floor",
        [&] {
          standin::lean::Rewind();
          return bench::Seconds([&] { bench::DirectFloor(script); });
        }},
       {"mode 0", [&] { return bench::TimeAsk(bench::kModeChanged, attributes); }},
       {"change queries",
        [&] {
          return bench::Seconds([&] {
                   for (int k = 0; k < kQueryRounds; ++k) ChangeQueries();
                 }) /
                 kQueryRounds;
        }},
       // The same request once more: how far two medians of equal work lie apart.
       {"mode 2 again", [&] { return bench::TimeAsk(bench::kModeAsTheyStand, attributes); }}},
      size.repetitions);
  if (!bench::TasksIdle()) std::fprintf(stderr, "a mode-0 request started a refresh\n");

  standin::lean::Rewind();
  KdRawHandle array = nullptr;
  bench::StartCounting();
  bench::Ask(bench::kModeAsTheyStand, attributes, &array);
  const bench::AllocationCount counted = bench::StopCounting();

  const SizeResult result{medians[0], medians[1], medians[2]};
  const double entries = static_cast<double>(size.logicalNames + size.visaNames);
  std::printf("  E=%6zu R=%6zu S=%5zu  %6zu rows, %7llu host calls (the floor's: %s)\n",
              size.logicalNames, size.visaNames, size.sessions, script.slots,
              static_cast<unsigned long long>(request.calls), same ? "the same" : "DIFFERENT");
  std::printf("    request %9.3f ms   floor forwarded %8.3f ms, direct %8.3f ms\n",
              result.request * 1e3, result.forwardedFloor * 1e3, result.directFloor * 1e3);
  std::printf("    overhead: request / forwarded floor %6.2f   forwarded / direct %5.2f\n",
              result.request / result.forwardedFloor,
              result.forwardedFloor / result.directFloor);
  if (previous->request > 0) {
    std::printf("    step: request %5.1fx the size before, forwarded floor %5.1fx\n",
                result.request / previous->request,
                result.forwardedFloor / previous->forwardedFloor);
  }
  std::printf("    mode 0 %9.3f ms   mode 2 + change queries %9.3f ms (queries %.2f us; "
              "mode 2 again %.3f ms)\n",
              medians[3] * 1e3, (medians[0] + medians[4]) * 1e3, medians[4] * 1e6,
              medians[5] * 1e3);
  std::printf("    allocations in one request: %llu (%.2f per entry), %.1f MB asked "
              "(%.1f bytes per entry), %.1f MB at the peak\n",
              static_cast<unsigned long long>(counted.allocations),
              static_cast<double>(counted.allocations) / entries, counted.bytes / 1e6,
              static_cast<double>(counted.bytes) / entries,
              static_cast<double>(counted.peakBytes) / 1e6);
  bench::PrintFigure("request", "%zu %zu %zu %.9f %.9f %.9f %llu %d", size.logicalNames,
                     size.visaNames, size.sessions, result.request, result.forwardedFloor,
                     result.directFloor, static_cast<unsigned long long>(request.calls),
                     same ? 1 : 0);
  bench::PrintFigure("modes", "%zu %zu %zu %.9f %.9f %.9f %.9f", size.logicalNames,
                     size.visaNames, size.sessions, medians[0], medians[3], medians[4],
                     medians[5]);
  bench::PrintFigure("allocations", "%zu %zu %zu %llu %llu %lld", size.logicalNames,
                     size.visaNames, size.sessions,
                     static_cast<unsigned long long>(counted.allocations),
                     static_cast<unsigned long long>(counted.bytes),
                     static_cast<long long>(counted.peakBytes));
  *previous = result;
  return true;
}

// At the largest size: a logical-name refresh, its back-end calls alone, and a sort of
// its entries alone, in turns.
void RunRefresh(const bench::Lab& lab, int repetitions) {
  catalogue::NameEntryList entries;
  entries.reserve(lab.logicalNames.size());
  for (const std::string& name : lab.logicalNames) {
    entries.emplace_back(name, "IviDmm", "acme5");
  }
  const std::vector<double> medians = bench::TimeInTurns(
      {{"refresh", [] { return bench::Seconds([] { catalogue::RefreshLogicalNames(); }); }},
       {"back-end calls", [] { return bench::Seconds(bench::LogicalNameRefreshCalls); }},
       {"sort",
        [&] {
          catalogue::NameEntryList copy = entries;
          return bench::Seconds([&] {
            std::sort(copy.begin(), copy.end(), [](const auto& left, const auto& right) {
              return catalogue::NaturalNameLess(left, right);
            });
          });
        }}},
      repetitions);
  std::printf("Logical-name refresh of %zu names: %.2f ms (its back-end calls alone %.2f ms); "
              "a natural-order sort of those entries alone %.2f ms\n",
              lab.logicalNames.size(), medians[0] * 1e3, medians[1] * 1e3, medians[2] * 1e3);
  bench::PrintFigure("refresh", "%zu %.9f %.9f %.9f", lab.logicalNames.size(), medians[0],
                     medians[1], medians[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::SelectStandInBackends()) {
    std::fprintf(stderr, "the stand-in back-end libraries are not in backends/full\n");
    return 1;
  }
  // Named, as the host does; the search instead costs one load more (forwarding_bench).
  SetKDRTModule(platform::MainModule());
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(bench::kBothKinds);
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--first-answer") return bench::RunFirstAnswer(attributes);
  if (option == "--cases") {
    return bench::RunRequestCases(attributes,
                                  std::vector<std::string_view>(argv + 2, argv + argc));
  }
  if (!bench::PastWarmUp(attributes)) {
    std::fprintf(stderr, "the warm-up did not finish\n");
    return 1;
  }

  std::printf("Name-list request on the minimal host against its floor; medians of %s "
              "interleaved runs\n", bench::RepetitionsText().c_str());
  bench::PrintFigure("runs", "%s", bench::RepetitionsText().c_str());
  SizeResult previous;
  bench::Lab lab;
  for (const bench::LabSize& size : bench::kLabSizes) {
    lab = bench::MakeLab(size);
    if (!RunSize(size, lab, attributes, &previous)) return 1;
  }
  RunRefresh(lab, bench::kLabSizes[std::size(bench::kLabSizes) - 1].repetitions);
  return 0;
}
