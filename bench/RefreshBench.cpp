// refresh_bench: what a refresh of each catalogue costs, natively, at the lab sizes of
// the request benchmarks (1k, 10k and 100k entries per catalogue).
//
// For each catalogue (the logical names, the VISA names, the modular instruments) and
// size, in turns: the whole refresh as the system runs it (its back-end calls through
// the system's binding of the stand-in libraries, building the entries, publishing the
// list and freeing the one it replaces); the same back-end calls alone, with the same
// arguments in the same order; and publishing alone (the PublishedList made from the
// catalogue's entries: its natural order, its packed names and its groups). Then the
// heap that one published list holds, per entry, and the page faults of one publishing
// (memory it touches for the first time). Prints, per catalogue and size,
//   figure refresh/CATALOGUE/SIZE total_ms=.. backend_ms=.. publish_ms=.. publish_share=.. bytes_per_entry=..
// where publish_share is publishing over the back-end calls; and per catalogue the
// growth of each tenfold step.
//
// The stand-in libraries answer through the lean stand-in hub (bench/LabScenario.h),
// serving the lab's logical and VISA names and as many modular devices as the lab has
// logical names.
#include "backend/BackendState.h"
#include "bench/Lab.h"
#include "bench/LabScenario.h"
#include "bench/MedianTiming.h"
#include "bench/RefreshCalls.h"
#include "catalogue/Catalogue.h"
#include "catalogue/PublishedList.h"
#include "tools/backends/StandInHub.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kDevicePrefix = "zoDmm";

// The modular refresh's calls alone: they replace the session that their last run
// opened, never the system's.
void ModularCalls() {
  static uint32_t own = 0;
  bench::ModularRefreshCalls(own);
  own = standin_backends::OpenSessions().back();
}

// The lab with `count` modular devices, each with the one prefix as its class and
// prefix.
standin_backends::Scenario WithDevices(const bench::Lab& lab, size_t count) {
  standin_backends::Scenario scenario = bench::LabScenario(lab);
  for (const std::string& name : bench::NumberedNames(count, false, 13)) {
    scenario.devices.push_back({.name = {.text = name},
                                .deviceClass = {.text = kDevicePrefix},
                                .prefix = {.text = kDevicePrefix}});
  }
  return scenario;
}

// Heap in use, mapped blocks included (a large vector gets a mapping of its own).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Minor page faults of this process so far: memory touched for the first time.
long PageFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Figures {
  double total = 0;
  double backend = 0;
  double publish = 0;
  double bytesPerEntry = 0;
  long publishFaults = 0;  // page faults of one publishing
};

template <typename Entry>
Figures Measure(catalogue::Catalogue<Entry>& source, const std::function<int32_t()>& refresh,
                void (*calls)(), int repetitions) {
  using List = catalogue::PublishedList<Entry>;
  if (refresh() != 0) std::fprintf(stderr, "a refresh failed\n");
  const std::vector<double> medians = bench::TimeInTurns(
      {{"refresh", [&] { return bench::Seconds(refresh); }},
       {"back-end calls", [&] { return bench::Seconds(calls); }},
       {"publish",
        [&] {
          std::vector<Entry> entries = source.Current()->Entries();
          std::unique_ptr<const List> list;
          const double seconds =
              bench::Seconds([&] { list = std::make_unique<const List>(std::move(entries)); });
          return seconds;  // the list is freed untimed
        }}},
      repetitions);
  Figures figures{medians[0], medians[1], medians[2], 0, 0};
  const std::shared_ptr<const List> current = source.Current();
  const size_t before = HeapInUse();
  {
    std::vector<Entry> entries = current->Entries();
    const long faultsBefore = PageFaults();
    const List list(std::move(entries));
    figures.publishFaults = PageFaults() - faultsBefore;
    const size_t after = HeapInUse();
    figures.bytesPerEntry = static_cast<double>(after - before) /
                            static_cast<double>(std::max<size_t>(list.Entries().size(), 1));
  }
  return figures;
}

const char* SizeName(size_t size) {
  return size >= 100000 ? "100k" : size >= 10000 ? "10k" : "1k";
}

struct CatalogueCase {
  const char* name;
  std::function<Figures(int)> measure;
  std::vector<Figures> bySize;
};

}  // namespace

int main() {
  if (!bench::SelectStandInBackends()) {
    std::fprintf(stderr, "the stand-in back-end libraries are not in backends/full\n");
    return 1;
  }
  if (backend::BindConfigurationLibrary() != 0 || backend::BindVisaNameLibrary() != 0 ||
      backend::BindModularInstrumentLibrary() != 0) {
    std::fprintf(stderr, "the stand-in back-end libraries could not be bound\n");
    return 1;
  }
  backend::KeepResourceManagerInitialised();

  std::vector<CatalogueCase> cases = {
      {"logical",
       [](int repetitions) {
         return Measure(catalogue::LogicalNameCatalogue(),
                        [] { return catalogue::RefreshLogicalNames(); },
                        &bench::LogicalNameRefreshCalls, repetitions);
       },
       {}},
      {"visa",
       [](int repetitions) {
         return Measure(catalogue::VisaResourceCatalogue(),
                        [] { return catalogue::RefreshVisaNames(); }, &bench::VisaNameRefreshCalls,
                        repetitions);
       },
       {}},
      {"modular",
       [](int repetitions) {
         return Measure(catalogue::ModularInstrumentCatalogue(),
                        [] { return catalogue::RefreshModularInstruments(); }, &ModularCalls,
                        repetitions);
       },
       {}},
  };

  std::printf("Refresh of each catalogue, natively; medians of %s interleaved runs "
              "(ms; own = total - back-end calls)\n", bench::RepetitionsText().c_str());
  std::printf("%-8s %6s %10s %10s %10s %10s %7s %9s %7s\n", "", "size", "total", "back-end",
              "own", "publish", "share", "B/entry", "faults");
  for (const bench::LabSize& size : bench::kLabSizes) {
    // Every catalogue as large as the logical names.
    const bench::Lab lab = bench::MakeLab(size);
    standin_backends::SetScenario(WithDevices(lab, size.logicalNames));
    for (CatalogueCase& each : cases) {
      const Figures figures = each.measure(size.repetitions);
      each.bySize.push_back(figures);
      const char* sizeName = SizeName(size.logicalNames);
      std::printf("%-8s %6s %10.3f %10.3f %10.3f %10.3f %7.3f %9.1f %7ld\n", each.name, sizeName,
                  figures.total * 1e3, figures.backend * 1e3,
                  (figures.total - figures.backend) * 1e3, figures.publish * 1e3,
                  figures.publish / figures.backend, figures.bytesPerEntry,
                  figures.publishFaults);
      std::printf("figure refresh/%s/%s total_ms=%.3f backend_ms=%.3f publish_ms=%.3f "
                  "publish_share=%.3f bytes_per_entry=%.1f\n",
                  each.name, sizeName, figures.total * 1e3, figures.backend * 1e3,
                  figures.publish * 1e3, figures.publish / figures.backend,
                  figures.bytesPerEntry);
    }
  }
  for (const CatalogueCase& each : cases) {
    for (size_t k = 1; k < each.bySize.size(); ++k) {
      const Figures& before = each.bySize[k - 1];
      const Figures& after = each.bySize[k];
      std::printf("growth refresh/%s/%s total=%.1f backend=%.1f own=%.1f publish=%.1f\n",
                  each.name, SizeName(bench::kLabSizes[k].logicalNames),
                  after.total / before.total, after.backend / before.backend,
                  (after.total - after.backend) / (before.total - before.backend),
                  after.publish / before.publish);
    }
  }
  return 0;
}
