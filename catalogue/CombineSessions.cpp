#include "catalogue/CombineSessions.h"

#include "catalogue/NaturalOrder.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace catalogue {
namespace {

// One source's rows as the sessions mark them.
template <typename Entry>
struct Marking {
  SourceRows<Entry> source;
  Source of;   // which of a session's groups (OpenSession::groups) belongs to this list
  bool known;  // the sessions were sorted on this very list: their groups hold
};

template <typename Entry>
Marking<Entry> MarkingOf(SourceRows<Entry> source, Source of, const SortedSessions* sorted) {
  return {source, of, sorted != nullptr && sorted->SortedOn(of, source.list)};
}

// The group of a session's name in the marking's list: as sorting found it, or looked up.
template <typename Entry>
NameGroup GroupOf(const Marking<Entry>& marking, const OpenSession& session, uint64_t hash) {
  if (marking.known) return session.groups[marking.of];
  return marking.source.list->GroupOrNone(session.name, hash);
}

// Marks the rows of `group` that passed the filters open: the group's entries fill one
// range of the list's natural order. False when none of them is a row.
template <typename Entry>
bool MarkGroup(const Marking<Entry>& marking, const NameGroup& group) {
  bool marked = false;
  std::vector<uint8_t>& marks = *marking.source.marks;
  for (uint32_t position = group.sortedBegin; position < group.sortedEnd; ++position) {
    if (!marking.source.Passed(position)) continue;
    marks[position] |= kMarkedOpen;
    marked = true;
  }
  return marked;
}

// The kept sessions in natural order, each name once: of names equal ignoring case the
// first session's row stays. A session row's position is 0.
void SortKept(NameRows* kept) {
  // The session's index as its position while sorting, so that equal names keep their
  // order.
  for (uint32_t k = 0; k < kept->size(); ++k) (*kept)[k].position = k;
  std::sort(kept->begin(), kept->end(), [](const NameRow& left, const NameRow& right) {
    const int32_t order = NaturalCompare(left.name, right.name);
    return order < 0 || (order == 0 && left.position < right.position);
  });
  size_t out = 0;
  for (size_t k = 0; k < kept->size(); ++k) {
    NameRow& row = (*kept)[k];
    // Names compare equal exactly when they are equal ignoring case.
    if (out > 0 && NaturalCompare((*kept)[out - 1].name, row.name) == 0) continue;
    row.position = 0;
    (*kept)[out++] = row;
  }
  kept->resize(out);
}

template <typename Entry>
CombinedRows<Entry> Combine(std::initializer_list<Marking<Entry>> markings,
                     const std::vector<const OpenSession*>& sessions) {
  // Hashes only for lists the sessions were not sorted on.
  const bool lookUps = std::any_of(markings.begin(), markings.end(),
                                   [](const Marking<Entry>& m) { return !m.known; });
  std::vector<uint64_t> hashes;
  if (lookUps) {
    hashes.reserve(sessions.size());
    for (const OpenSession* session : sessions) {
      hashes.push_back(PublishedList<Entry>::HashOf(session->name));
    }
  }
  const auto hashOf = [&](size_t k) { return lookUps ? hashes[k] : 0; };

  NameRows kept;
  kept.reserve(sessions.size());
  LookUpAhead(
      sessions.size(),
      [&](size_t k) {
        for (const Marking<Entry>& m : markings) {
          if (!m.known) {
            m.source.list->FetchSlot(hashes[k]);
          } else if (const NameGroup& group = sessions[k]->groups[m.of]; group.Known()) {
            __builtin_prefetch(m.source.marks->data() + group.sortedBegin);
          }
        }
      },
      [&](size_t k) {
        for (const Marking<Entry>& m : markings) {
          if (!m.known) m.source.list->FetchNamed(hashes[k]);
        }
      },
      [&](size_t k) {
        const OpenSession& session = *sessions[k];
        bool matched = false;
        for (const Marking<Entry>& m : markings) {
          matched |= MarkGroup(m, GroupOf(m, session, hashOf(k)));
        }
        // A session that marks no row stands as a row of its own, open.
        if (!matched) {
          kept.push_back(
              NameRow{session.name.data(), static_cast<uint32_t>(session.name.size()), 0, 1});
        }
      });
  SortKept(&kept);

  // The smaller sources and the kept sessions first; the largest source stays in place.
  const Marking<Entry>* largest = nullptr;
  for (const Marking<Entry>& m : markings) {
    if (largest == nullptr || m.source.size() > largest->source.size()) largest = &m;
  }
  CombinedRows<Entry> combined{largest->source, std::move(kept)};
  for (const Marking<Entry>& m : markings) {
    if (&m == largest || m.source.size() == 0) continue;
    // A smaller source's rows, with their marks, go among the few.
    const RowReader<Entry> read(m.source);
    NameRows rows;
    rows.reserve(m.source.size());
    for (size_t k = 0; k < m.source.size(); ++k) rows.push_back(read.At(k));
    NameRows both;
    both.reserve(combined.few.size() + rows.size());
    std::merge(rows.begin(), rows.end(), combined.few.begin(), combined.few.end(),
               std::back_inserter(both), NaturalRowLess);
    combined.few = std::move(both);
  }
  return combined;
}

}  // namespace

CombinedRows<NameEntry> CombineSessions(SourceRows<NameEntry> logical,
                                        SourceRows<NameEntry> modular,
                                        const ShownSessions& sessions) {
  const SortedSessions* sorted = sessions.sorted.get();
  return Combine({MarkingOf(logical, Source::Logical, sorted),
                  MarkingOf(modular, Source::Modular, sorted)},
                 sessions.classed);
}

CombinedRows<ResourceEntry> CombineSessions(SourceRows<ResourceEntry> visa,
                                            const ShownSessions& sessions) {
  return Combine({MarkingOf(visa, Source::Visa, sessions.sorted.get())}, sessions.resource);
}

}  // namespace catalogue
