#include "catalogue/CombineSessions.h"

#include "catalogue/NameIndex.h"
#include "catalogue/NaturalOrder.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace catalogue {
namespace {

// Marks the rows of `source` named `name`: they fill one range of the list's natural
// order, and the rows, kept in that order, hold their places in it. When nothing was
// filtered out, a row's index is its place.
template <typename Entry>
bool MarkNamed(const RowSource<Entry>& source, std::string_view name, uint64_t hash) {
  const NameGroup* group = source.list->Group(name, hash);
  if (group == nullptr) return false;
  NameRows& rows = *source.rows;
  const bool whole = rows.size() == source.list->Sorted().size();
  auto row = whole ? rows.begin() + group->sortedBegin
                   : std::lower_bound(rows.begin(), rows.end(), group->sortedBegin,
                                      [](const NameRow& r, uint32_t position) {
                                        return r.position < position;
                                      });
  bool marked = false;
  for (; row != rows.end() && row->position < group->sortedEnd; ++row) {
    row->open = 1;
    marked = true;
  }
  return marked;
}

// Merges the few rows of `extra` (sorted) into `rows` (sorted): each extra row finds its
// place by a binary search, so the many rows are compared only about log n times each
// extra row.
void MergeInto(NameRows& rows, const NameRows& extra) {
  if (extra.empty()) return;
  NameRows merged;
  merged.reserve(rows.size() + extra.size());
  auto next = rows.begin();
  for (const NameRow& row : extra) {
    const auto place = std::upper_bound(next, rows.end(), row, NaturalRowLess);
    merged.insert(merged.end(), next, place);
    merged.push_back(row);
    next = place;
  }
  merged.insert(merged.end(), next, rows.end());
  rows.swap(merged);
}

template <typename Entry, typename Session>
const NameRows& Combine(std::initializer_list<RowSource<Entry>> sources,
                        const std::vector<const Session*>& sessions) {
  NameRows kept;
  NameIndex keptNames;
  std::vector<uint64_t> hashes;
  hashes.reserve(sessions.size());
  for (const Session* session : sessions) {
    hashes.push_back(PublishedList<Entry>::HashOf(session->name));
  }
  const auto combine = [&](size_t k) {
    const Session* session = sessions[k];
    bool matched = false;
    for (const RowSource<Entry>& source : sources) {
      matched |= MarkNamed(source, session->name, hashes[k]);
    }
    if (matched) return;
    // A session named like one kept before it finds that row and marks it.
    if (const size_t earlier = keptNames.Find(session->name); earlier != NameIndex::kNone) {
      kept[earlier].open = 1;
      return;
    }
    keptNames.Add(session->name, kept.size());
    kept.push_back(NameRow::Of(session->name, session->open));
  };
  LookUpAhead(
      sessions.size(),
      [&](size_t k) {
        for (const RowSource<Entry>& source : sources) source.list->FetchSlot(hashes[k]);
      },
      [&](size_t k) {
        for (const RowSource<Entry>& source : sources) source.list->FetchNamed(hashes[k]);
      },
      combine);
  std::sort(kept.begin(), kept.end(), NaturalRowLess);

  // The smaller sources and the kept sessions first, then into the largest source.
  const RowSource<Entry>* largest = nullptr;
  for (const RowSource<Entry>& source : sources) {
    if (largest == nullptr || source.rows->size() > largest->rows->size()) largest = &source;
  }
  NameRows extra = std::move(kept);
  for (const RowSource<Entry>& source : sources) {
    if (&source == largest) continue;
    NameRows both;
    both.reserve(extra.size() + source.rows->size());
    std::merge(source.rows->begin(), source.rows->end(), extra.begin(), extra.end(),
               std::back_inserter(both), NaturalRowLess);
    extra = std::move(both);
  }
  MergeInto(*largest->rows, extra);
  return *largest->rows;
}

}  // namespace

bool NaturalRowLess(const NameRow& left, const NameRow& right) {
  return NaturalCompare(left.name, right.name) < 0;
}

const NameRows& CombineSessions(RowSource<NameEntry> logical, RowSource<NameEntry> modular,
                                const std::vector<const NameEntry*>& sessions) {
  return Combine({logical, modular}, sessions);
}

const NameRows& CombineSessions(RowSource<ResourceEntry> visa,
                                const std::vector<const ResourceEntry*>& sessions) {
  return Combine({visa}, sessions);
}

}  // namespace catalogue
