// A full name-list request in mode 2 on the tests' stand-in host, with E logical names,
// R VISA names and S open sessions (bench/Lab.h), at three sizes a tenfold step apart.
// The stand-in back-end libraries serve the lab (LabScenario.h) and one full request
// fills the catalogues, so that only the request itself is timed: filtering, the merge of
// the sessions, combining, sorting and writing the host array.
//
// Each size runs twice: with the host module found by search on every host call, as when
// the host names none, and with the host module named first (SetKDRTModule). The
// stand-in host takes a lock, makes a variant with two maps for every row and records
// every call; request_floor_bench measures the same request on a minimal host.
#include "bench/Lab.h"
#include "bench/LabScenario.h"
#include "bench/MedianTiming.h"
#include "bench/RequestEntry.h"
#include "hostbind/HostSettings.h"
#include "platform/Platform.h"
#include "tests/plugin/RequestHarness.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// One timed request on a fresh stand-in host, which keeps every handle, variant and call
// until it is reset; the set-up and the reading of the answer are not timed.
double TimeRequest(const std::vector<standin::Session>& sessions, int32_t* rows) {
  standin::Reset();
  standin::SetOpenSessions(sessions);
  const hostbind::VariantRef attributes =
      standin::MakeControlAttributes(harness::kBothKinds, std::nullopt);
  KdRawHandle array = nullptr;
  uint32_t status = 0;
  const double seconds = bench::Seconds([&] {
    status = GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &array,
                               attributes.value, 2);
  });
  if (status != 0) std::fprintf(stderr, "request failed with %u\n", status);
  *rows = standin::ReadArray(hostbind::HostHandle{array}).count;
  return seconds;
}

// Serves the lab and fills the catalogues from it with one full request.
bool FillCatalogues(const bench::Lab& lab) {
  bench::ServeLab(lab);
  standin::Reset();
  return harness::Ask(1).status == 0 && harness::WaitForIdleTasks();
}

}  // namespace

int main() {
  if (!bench::SelectStandInBackends()) {
    std::fprintf(stderr, "the stand-in back-end libraries are not in backends/full\n");
    return 1;
  }
  harness::AskPastWarmUp(2);
  if (!harness::WaitForIdleTasks()) {
    std::fprintf(stderr, "background tasks did not finish\n");
    return 1;
  }

  std::printf("Name-list request on the stand-in host, mode 2, median of %s runs after one "
              "untimed\n", bench::RepetitionsText().c_str());
  const std::pair<const char*, platform::Module> hosts[] = {
      {"host module found by search", nullptr}, {"host module named", platform::MainModule()}};
  for (const auto& [description, module] : hosts) {
    SetKDRTModule(module);
    std::printf(" %s\n", description);
    double previous = 0;
    for (const bench::LabSize& size : bench::kLabSizes) {
      const bench::Lab lab = bench::MakeLab(size);
      if (!FillCatalogues(lab)) {
        std::fprintf(stderr, "the full request that fills the catalogues failed\n");
        return 1;
      }
      int32_t rows = 0;
      TimeRequest(lab.sessions, &rows);  // first use of the memory of this size
      const double seconds = bench::TimeInTurns(
          {{"request", [&] { return TimeRequest(lab.sessions, &rows); }}}, size.repetitions)[0];
      std::printf("  E=%6zu R=%6zu S=%5zu  rows %6d  %9.2f ms", size.logicalNames,
                  size.visaNames, size.sessions, rows, seconds * 1e3);
      if (previous > 0) std::printf("  %5.1fx the size before", seconds / previous);
      std::printf("\n");
      bench::PrintFigure("standin", "%s %zu %zu %zu %.9f", module != nullptr ? "named" : "search",
                         size.logicalNames, size.visaNames, size.sessions, seconds);
      previous = seconds;
    }
  }
  return 0;
}
