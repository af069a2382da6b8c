// refresh_bench: what a refresh of each catalogue costs, natively, at the lab sizes of
// the request benchmarks (1k, 10k and 100k entries per catalogue).
//
// For each catalogue (the logical names, the VISA names, the modular instruments) and
// size, in turns: the whole refresh as the system runs it (its back-end calls through
// the system's binding of the stand-in libraries, building the entries, publishing the
// list and freeing the one it replaces), each time on a source that renamed one name in
// a hundred since the refresh before (Lab.h), so that every refresh publishes; the same
// back-end calls alone, with the same arguments in the same order; and publishing alone
// (the PublishedList made from the catalogue's entries: its natural order, its packed
// names and its groups). Then the heap that one published list holds, per entry, and the
// page faults of one publishing (memory it touches for the first time). Prints, per
// catalogue and size,
//   figure refresh/CATALOGUE/SIZE total_ms=.. backend_ms=.. publish_ms=.. publish_share=.. bytes_per_entry=..
//   figure memory/CATALOGUE/SIZE bytes_per_entry=..
// where publish_share is publishing over the back-end calls; and per catalogue the
// growth of each tenfold step. A timed refresh that published nothing prints "problem
// ..." and the program ends with 1.
//
// `--memory` measures only the heap per entry of each catalogue's list, after one
// refresh, and prints only the memory lines.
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
#include <string_view>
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

// Renames one name in a hundred of each source, or takes the names back.
void ChangeSources() {
  standin_backends::ChangeScenario([](standin_backends::Scenario& scenario) {
    for (size_t k = 0; k < scenario.logicalNames.size(); ++k) {
      if (bench::IsRenamedPlace(k)) bench::ToggleRenamed(scenario.logicalNames[k].name);
    }
    for (size_t k = 0; k < scenario.visaNames.size(); ++k) {
      if (bench::IsRenamedPlace(k)) bench::ToggleRenamed(scenario.visaNames[k]);
    }
    for (size_t k = 0; k < scenario.devices.size(); ++k) {
      if (bench::IsRenamedPlace(k)) bench::ToggleRenamed(scenario.devices[k].name.text);
    }
  });
}

struct Figures {
  double total = 0;
  double backend = 0;
  double publish = 0;
  double bytesPerEntry = 0;
  double textPerEntry = 0;  // the names' own bytes
  long publishFaults = 0;  // page faults of one publishing
  int refreshes = 0;       // timed refreshes
  int published = 0;       // of them, those that published a new list
};

// The heap that one list made from the catalogue's entries holds, per entry, and the
// page faults of making it.
template <typename Entry>
void MeasureList(const catalogue::Catalogue<Entry>& source, Figures* figures) {
  using List = catalogue::PublishedList<Entry>;
  const std::shared_ptr<const List> current = source.Current();
  const size_t before = HeapInUse();
  std::vector<Entry> entries = current->Entries();
  const long faultsBefore = PageFaults();
  const List list(std::move(entries));
  figures->publishFaults = PageFaults() - faultsBefore;
  const size_t after = HeapInUse();
  const double count = static_cast<double>(std::max<size_t>(list.Entries().size(), 1));
  figures->bytesPerEntry = static_cast<double>(after - before) / count;
  size_t text = 0;
  for (const Entry& entry : list.Entries()) text += entry.name.size();
  figures->textPerEntry = static_cast<double>(text) / count;
}

// With no repetitions, only the heap of the list that one refresh made.
template <typename Entry>
Figures Measure(catalogue::Catalogue<Entry>& source, const std::function<int32_t()>& refresh,
                void (*calls)(), int repetitions) {
  using List = catalogue::PublishedList<Entry>;
  if (refresh() != 0) std::fprintf(stderr, "a refresh failed\n");
  Figures figures;
  if (repetitions == 0) {
    MeasureList(source, &figures);
    return figures;
  }
  const std::vector<double> medians = bench::TimeInTurns(
      {{"refresh",
        [&] {
          ChangeSources();
          const std::shared_ptr<const List> standing = source.Current();
          const double seconds = bench::Seconds(refresh);
          ++figures.refreshes;
          if (source.Current() != standing) ++figures.published;
          return seconds;
        }},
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
  figures.total = medians[0];
  figures.backend = medians[1];
  figures.publish = medians[2];
  MeasureList(source, &figures);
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

int main(int argc, char** argv) {
  const bool memoryOnly = argc > 1 && std::string_view(argv[1]) == "--memory";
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

  if (memoryOnly) {
    std::printf("Heap that each catalogue's published list holds, per entry, natively\n");
  } else {
    std::printf("Refresh of each catalogue, natively; medians of %s interleaved runs "
                "(ms; own = total - back-end calls)\n", bench::RepetitionsText().c_str());
    std::printf("%-8s %6s %10s %10s %10s %10s %7s %9s %7s %9s\n", "", "size", "total",
                "back-end", "own", "publish", "share", "B/entry", "faults", "published");
  }
  bool allPublished = true;
  for (const bench::LabSize& size : bench::kLabSizes) {
    // Every catalogue as large as the logical names.
    const bench::Lab lab = bench::MakeLab(size);
    standin_backends::SetScenario(WithDevices(lab, size.logicalNames));
    for (CatalogueCase& each : cases) {
      const Figures figures = each.measure(memoryOnly ? 0 : size.repetitions);
      each.bySize.push_back(figures);
      const char* sizeName = SizeName(size.logicalNames);
      if (!memoryOnly) {
        std::printf("%-8s %6s %10.3f %10.3f %10.3f %10.3f %7.3f %9.1f %7ld %5d of %d\n",
                    each.name, sizeName, figures.total * 1e3, figures.backend * 1e3,
                    (figures.total - figures.backend) * 1e3, figures.publish * 1e3,
                    figures.publish / figures.backend, figures.bytesPerEntry,
                    figures.publishFaults, figures.published, figures.refreshes);
        std::printf("figure refresh/%s/%s total_ms=%.3f backend_ms=%.3f publish_ms=%.3f "
                    "publish_share=%.3f bytes_per_entry=%.1f\n",
                    each.name, sizeName, figures.total * 1e3, figures.backend * 1e3,
                    figures.publish * 1e3, figures.publish / figures.backend,
                    figures.bytesPerEntry);
        if (figures.published != figures.refreshes) {
          std::printf("problem refresh/%s/%s %d of %d timed refreshes published nothing\n",
                      each.name, sizeName, figures.refreshes - figures.published,
                      figures.refreshes);
          allPublished = false;
        }
      }
      if (memoryOnly) {
        std::printf("%-8s %6s %6.1f bytes per entry, of which the name %4.1f\n", each.name,
                    sizeName, figures.bytesPerEntry, figures.textPerEntry);
      }
      std::printf("figure memory/%s/%s bytes_per_entry=%.1f\n", each.name, sizeName,
                  figures.bytesPerEntry);
    }
  }
  if (memoryOnly) return 0;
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
  return allPublished ? 0 : 1;
}
