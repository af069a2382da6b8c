// The rows a request hands on for one part of the list, and the rows it makes of each
// source list. Nothing is copied that need not be:
//
// - A source's rows are either the rows that passed its filters (NameRows), or, when
//   every entry passed, the published list itself in natural order with one open flag
//   per place for the sessions that mark it (SourceRows).
// - The combined rows are the rows of the largest source as they stand, and the few
//   other rows (of the smaller sources and the sessions that matched no row), each of
//   which stands after the rows of the large source that order before it or equal it.
//   The assembly walks them in order, finding where each few row falls by a binary
//   search (CombinedRows).
#pragma once

#include "catalogue/NameRow.h"
#include "catalogue/NaturalOrder.h"
#include "catalogue/PublishedList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace catalogue {

// The natural order of rows.
inline bool NaturalRowLess(const NameRow& left, const NameRow& right) {
  return NaturalCompare(left.name, right.name) < 0;
}

template <typename Entry>
struct SourceRows {
  const PublishedList<Entry>* list = nullptr;
  // Unless `whole`: the rows that passed, in the list's natural order, marked in place.
  NameRows* rows = nullptr;
  // When `whole`: a flag for each place of the list, 1 where a session marks it open.
  std::vector<uint8_t>* marks = nullptr;
  bool whole = false;

  size_t size() const { return whole ? list->Sorted().size() : rows->size(); }
  NameRow At(size_t k) const {
    if (!whole) return (*rows)[k];
    const auto place = static_cast<uint32_t>(k);
    return NameRow{list->SortedName(place), list->SortedNameSize(place), place,
                   static_cast<uint8_t>(list->SortedOpen(place) | (*marks)[k])};
  }
};

template <typename Entry>
struct CombinedRows {
  SourceRows<Entry> many;  // the largest source
  NameRows few;            // in natural order

  size_t size() const { return many.size() + few.size(); }
  bool empty() const { return size() == 0; }
  // Calls visit(row) for every row, in natural order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    const size_t count = many.size();
    size_t next = 0;
    for (const NameRow& row : few) {
      // The first row of the large source that orders after `row`.
      size_t low = next;
      size_t high = count;
      while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (NaturalRowLess(row, many.At(middle))) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      for (; next < low; ++next) visit(many.At(next));
      visit(row);
    }
    for (; next < count; ++next) visit(many.At(next));
  }
  size_t LongestName() const {
    size_t longest = 0;
    if (many.whole) {
      longest = many.list->LongestName();
    } else {
      for (const NameRow& row : *many.rows) longest = std::max<size_t>(longest, row.size);
    }
    for (const NameRow& row : few) longest = std::max<size_t>(longest, row.size);
    return longest;
  }
};

}  // namespace catalogue
