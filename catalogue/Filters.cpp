#include "catalogue/Filters.h"

#include "catalogue/TypeClass.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string_view>

namespace catalogue {
namespace {

using hostbind::HostStatus;
using hostbind::kHostDone;

// What one list's walk keeps: whether the display filter shows the list at all, and the
// type class that narrows it (empty: none, also for a list that no type class narrows).
struct Selection {
  bool shown = false;
  std::string_view narrowing;
};

Selection SelectionFor(const ControlFilter& filter, uint32_t bit, bool byClass) {
  Selection selection{filter.Shows(bit), {}};
  if (byClass && TypeClassNarrows(filter.TypeClass())) selection.narrowing = filter.TypeClass();
  return selection;
}

// Whether an entry passes a narrowing type class; entries without a class always pass.
struct ClassMatch {
  template <typename Entry>
  bool operator()(const Entry& entry, std::string_view narrowing) const {
    if constexpr (requires { entry.driverClass; }) {
      return TypeClassKeeps(narrowing, entry.driverClass, entry.driverPrefix);
    } else {
      return true;
    }
  }
};

// The one filtering walk of every form. `entries` is walked in its order; `keep(entry)`
// adds an entry to the result; `matches(entry, narrowing)` says whether it passes a
// narrowing type class.
// With `allPassed` given, a result that would hold every entry is left empty and
// `*allPassed` set instead.
template <typename Result, typename Entries, typename Keep, typename Matches = ClassMatch>
HostStatus FilterInto(const Entries& entries, Result* result, Selection selection, Keep keep,
                      bool* allPassed = nullptr, Matches matches = {}) {
  if (allPassed != nullptr) *allPassed = false;
  result->clear();
  if (!selection.shown) return kHostDone;
  if (allPassed != nullptr && selection.narrowing.empty()) {
    *allPassed = true;
    return kHostDone;
  }
  try {
    // Room for every entry, also when a type class narrows: one allocation at most, and
    // none for a result that keeps its room from an earlier request.
    result->reserve(std::size(entries));
    for (const auto& entry : entries) {
      if (!selection.narrowing.empty() && !matches(entry, selection.narrowing)) continue;
      keep(*result, entry);
    }
  } catch (const std::bad_alloc&) {
    // A half-filtered list would show names the control did not ask for: show none.
    result->clear();
    return hostbind::kHostOutOfMemory;
  }
  return kHostDone;
}

// The published list's entries in natural order, each with its position in that order;
// the names are read from the list's packed copy, in memory order.
template <typename Entry>
HostStatus FilterRows(const PublishedList<Entry>& source, SourceRows<Entry>* rows,
                      Selection selection) {
  const auto& sorted = source.Sorted();
  rows->list = &source;
  rows->marks->assign(sorted.size(), 0);
  const Entry* const* first = sorted.data();
  uint8_t* marks = rows->marks->data();
  // A type class is matched once for each class-and-prefix pair of the list, and an
  // entry's pair found by its index: in natural order the entries lie scattered, and
  // reading each for its class would cost a cache miss. This holds because a match
  // depends on the class and prefix alone (TypeClass.h).
  // A list's few pairs are noted in place; a list of many takes room for them.
  uint8_t fewPasses[64];
  std::vector<uint8_t> manyPasses;
  const uint8_t* pairPasses = nullptr;
  const auto matches = [&](const Entry* const& entry, std::string_view narrowing) {
    if constexpr (requires { entry->driverClass; }) {
      if (pairPasses == nullptr) {
        const auto& pairs = source.ClassPairs();
        uint8_t* passes = fewPasses;
        if (pairs.size() > std::size(fewPasses)) {
          manyPasses.resize(pairs.size());
          passes = manyPasses.data();
        }
        for (size_t k = 0; k < pairs.size(); ++k) {
          passes[k] = TypeClassKeeps(narrowing, pairs[k].driverClass, pairs[k].driverPrefix);
        }
        pairPasses = passes;
      }
      return pairPasses[source.ClassPairOf(entry)] != 0;
    } else {
      return true;
    }
  };
  const HostStatus status = FilterInto(
      sorted, rows->rows, selection,
      [&source, first, marks](NameRows& kept, const Entry* const& entry) {
        const auto position = static_cast<uint32_t>(&entry - first);
        kept.push_back(
            NameRow{source.SortedName(position), source.SortedNameSize(position), position, 0});
        marks[position] = kPassed;
      },
      &rows->allPassed, matches);
  // A walk given up empties its rows: no position counts as passed either.
  if (status != kHostDone) std::fill(rows->marks->begin(), rows->marks->end(), 0);
  return status;
}

// Pointers to the sessions that pass, in their order.
HostStatus FilterPointers(const std::vector<OpenSession>& source,
                          std::vector<const OpenSession*>* result, Selection selection) {
  return FilterInto(source, result, selection,
                    [](std::vector<const OpenSession*>& kept, const OpenSession& session) {
                      kept.push_back(&session);
                    });
}

}  // namespace

HostStatus FilterNameEntries(const PublishedList<NameEntry>& source, const ControlFilter& filter,
                             SourceRows<NameEntry>* rows) {
  return FilterRows(source, rows, SelectionFor(filter, kShowsNames, true));
}

HostStatus FilterResourceEntries(const PublishedList<ResourceEntry>& source,
                                 const ControlFilter& filter, SourceRows<ResourceEntry>* rows) {
  return FilterRows(source, rows, SelectionFor(filter, kShowsVisaNames, false));
}

HostStatus FilterSessions(const std::vector<OpenSession>& source, const ControlFilter& filter,
                          std::vector<const OpenSession*>* result) {
  return FilterPointers(source, result, SelectionFor(filter, kShowsNames, true));
}

HostStatus FilterResourceSessions(const std::vector<OpenSession>& source,
                                  const ControlFilter& filter,
                                  std::vector<const OpenSession*>* result) {
  return FilterPointers(source, result, SelectionFor(filter, kShowsVisaNames, false));
}

}  // namespace catalogue
