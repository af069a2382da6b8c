// Sorting 100,000 instrument names in natural order, beside the floor (a plain
// case-insensitive byte comparison) and glibc's strverscmp. Every benchmark sorts a
// fresh copy of the same list; the copy is made outside the timed part.
//
// Two shapes: the request's own, a list of entries sorted with NaturalNameLess (moves of
// entries included), and a list of name pointers, which leaves little but the
// comparison itself.
#include "bench/InstrumentNames.h"
#include "catalogue/NaturalOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string.h>
#include <vector>

namespace {

constexpr size_t kNames = 100000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = bench::MixedNames(kNames);
  return names;
}

const catalogue::NameEntryList& Entries() {
  static const catalogue::NameEntryList entries = [] {
    catalogue::NameEntryList list;
    for (const std::string& name : Names()) list.emplace_back(name, "IviDmm", "acme5");
    return list;
  }();
  return entries;
}

const std::vector<const char*>& Pointers() {
  static const std::vector<const char*> pointers = [] {
    std::vector<const char*> list;
    for (const std::string& name : Names()) list.push_back(name.c_str());
    return list;
  }();
  return pointers;
}

template <typename List, typename Less>
void SortCopies(benchmark::State& state, const List& original, Less less) {
  for (auto _ : state) {
    state.PauseTiming();
    List list = original;
    state.ResumeTiming();
    std::sort(list.begin(), list.end(), less);
    benchmark::DoNotOptimize(list.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    list = List();  // released outside the timed part too
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(original.size()));
}

using catalogue::NameEntry;

void EntriesNatural(benchmark::State& state) {
  SortCopies(state, Entries(), [](const NameEntry& a, const NameEntry& b) {
    return catalogue::NaturalNameLess(a, b);
  });
}
void EntriesFloor(benchmark::State& state) {
  SortCopies(state, Entries(), [](const NameEntry& a, const NameEntry& b) {
    return bench::FoldedByteCompare(a.name.c_str(), b.name.c_str()) < 0;
  });
}
void EntriesStrverscmp(benchmark::State& state) {
  SortCopies(state, Entries(), [](const NameEntry& a, const NameEntry& b) {
    return strverscmp(a.name.c_str(), b.name.c_str()) < 0;
  });
}

void PointersNatural(benchmark::State& state) {
  SortCopies(state, Pointers(),
             [](const char* a, const char* b) { return catalogue::NaturalCompare(a, b) < 0; });
}
void PointersFloor(benchmark::State& state) {
  SortCopies(state, Pointers(),
             [](const char* a, const char* b) { return bench::FoldedByteCompare(a, b) < 0; });
}
void PointersStrverscmp(benchmark::State& state) {
  SortCopies(state, Pointers(),
             [](const char* a, const char* b) { return strverscmp(a, b) < 0; });
}

}  // namespace

BENCHMARK(EntriesFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(EntriesNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(EntriesStrverscmp)->Unit(benchmark::kMillisecond);
BENCHMARK(PointersFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(PointersNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(PointersStrverscmp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
