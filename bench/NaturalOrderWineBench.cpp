// The natural-order sort of 100,000 instrument names under Wine, beside the floor (a
// plain case-insensitive byte comparison) and Windows' own StrCmpLogicalW, which needs
// the names as wide text (converted before timing). Lists of name pointers, so that the
// figures show the comparisons, not the moves; and the request's own list of entries.
#include "bench/InstrumentNames.h"
#include "bench/MedianTiming.h"
#include "catalogue/NaturalOrder.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <vector>

namespace {

constexpr size_t kNames = 100000;
constexpr int kRepetitions = 9;

template <typename List, typename Less>
double SortCopy(const List& original, Less less) {
  List list = original;
  return bench::Seconds([&] { std::sort(list.begin(), list.end(), less); });
}

std::wstring Widened(const std::string& name) {
  // The names are ASCII, so each byte is one wide character.
  return std::wstring(name.begin(), name.end());
}

}  // namespace

int main() {
  using catalogue::NameEntry;
  const std::vector<std::string> names = bench::MixedNames(kNames);
  std::vector<const char*> pointers;
  std::vector<std::wstring> wideNames;
  catalogue::NameEntryList entries;
  for (const std::string& name : names) {
    pointers.push_back(name.c_str());
    wideNames.push_back(Widened(name));
    entries.emplace_back(name, "IviDmm", "acme5");
  }
  std::vector<const wchar_t*> widePointers;
  for (const std::wstring& name : wideNames) widePointers.push_back(name.c_str());

  const std::vector<bench::TimedCase> cases = {
      {"pointers, floor", [&] {
         return SortCopy(pointers, [](const char* a, const char* b) {
           return bench::FoldedByteCompare(a, b) < 0;
         });
       }},
      {"pointers, NaturalCompare", [&] {
         return SortCopy(pointers, [](const char* a, const char* b) {
           return catalogue::NaturalCompare(a, b) < 0;
         });
       }},
      {"pointers, StrCmpLogicalW", [&] {
         return SortCopy(widePointers, [](const wchar_t* a, const wchar_t* b) {
           return StrCmpLogicalW(a, b) < 0;
         });
       }},
      {"entries, floor", [&] {
         return SortCopy(entries, [](const NameEntry& a, const NameEntry& b) {
           return bench::FoldedByteCompare(a.name.c_str(), b.name.c_str()) < 0;
         });
       }},
      {"entries, NaturalNameLess", [&] {
         return SortCopy(entries, [](const NameEntry& a, const NameEntry& b) {
           return catalogue::NaturalNameLess(a, b);
         });
       }},
  };
  const std::vector<double> medians = bench::TimeInTurns(cases, kRepetitions);
  std::printf("Sorting %zu names, median of %d runs\n", kNames, kRepetitions);
  for (size_t k = 0; k < cases.size(); ++k) {
    const double floor = medians[k < 3 ? 0 : 3];
    std::printf("  %-28s %8.2f ms  %5.2fx floor\n", cases[k].name.c_str(), medians[k] * 1e3,
                medians[k] / floor);
  }
  return 0;
}
