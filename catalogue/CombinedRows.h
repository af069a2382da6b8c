// The rows a request hands on for one part of the list, and the rows it makes of each
// source list. Nothing is copied that need not be:
//
// - A source's rows are either the rows that passed its filters (NameRows), or, when
//   every entry passed, the published list itself in natural order; either way with a
//   mark per position of the list, where the sessions mark rows open (SourceRows), so
//   that a session finds its rows by its groups' positions alone.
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

// Whether `left` orders before `right` in natural order (NaturalCompare below 0).
inline bool NaturalRowLess(const NameRow& left, const NameRow& right) {
  return NaturalCompare(left.name, right.name) < 0;
}

// The marks of a position of a published list, for one request.
inline constexpr uint8_t kMarkedOpen = 1;  // a session marks that row open
inline constexpr uint8_t kPassed = 2;      // that entry passed the filters (unless allPassed)

template <typename Entry>
struct SourceRows {
  const PublishedList<Entry>* list = nullptr;
  // Unless `allPassed`: the rows that passed, in the list's natural order.
  NameRows* rows = nullptr;
  // One set of marks per position of the list: kMarkedOpen, and kPassed unless
  // `allPassed`.
  std::vector<uint8_t>* marks = nullptr;
  // Every entry passed the filters: the list itself stands for its rows.
  bool allPassed = false;

  size_t size() const { return allPassed ? list->Sorted().size() : rows->size(); }
  bool Passed(uint32_t position) const {
    return allPassed || ((*marks)[position] & kPassed) != 0;
  }
};

// A source's rows as a walk reads them one after another: its arrays taken once, so that
// no row reads them again through the list.
template <typename Entry>
class RowReader {
 public:
  explicit RowReader(const SourceRows<Entry>& source)
      : rows_(source.allPassed ? nullptr : source.rows->data()),
        packed_(source.list->PackedNames()),
        marks_(source.marks->data()) {}
  // The k-th row; open when a session marked its position (CombineSessions.h).
  NameRow At(size_t k) const {
    if (rows_ != nullptr) {
      NameRow row = rows_[k];
      row.open = marks_[row.position] & kMarkedOpen;
      return row;
    }
    const size_t start = packed_.starts[k];
    return NameRow{packed_.names + start,
                   static_cast<uint32_t>(packed_.starts[k + 1] - start - 1),
                   static_cast<uint32_t>(k), static_cast<uint8_t>(marks_[k] & kMarkedOpen)};
  }

 private:
  const NameRow* rows_;
  typename PublishedList<Entry>::Packed packed_;
  const uint8_t* marks_;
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
    const RowReader<Entry> rows(many);
    const size_t count = many.size();
    size_t next = 0;
    for (const NameRow& row : few) {
      // The first row of the large source that orders after `row`: galloping from the
      // last position first, as the few rows are mostly spread over the many, so that
      // each search costs the log of the distance to the next position, not of the list.
      size_t low = next;
      size_t high = next;
      for (size_t step = 1; high < count && !NaturalRowLess(row, rows.At(high)); step *= 2) {
        low = high + 1;
        high = std::min(count, high + step);
      }
      while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (NaturalRowLess(row, rows.At(middle))) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      for (; next < low; ++next) visit(rows.At(next));
      visit(row);
    }
    for (; next < count; ++next) visit(rows.At(next));
  }
  size_t LongestName() const {
    size_t longest = 0;
    if (many.allPassed) {
      longest = many.list->LongestName();
    } else {
      for (const NameRow& row : *many.rows) longest = std::max<size_t>(longest, row.size);
    }
    for (const NameRow& row : few) longest = std::max<size_t>(longest, row.size);
    return longest;
  }
};

}  // namespace catalogue
