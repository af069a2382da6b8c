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
  int place;   // which of a session's places (OpenSession::at) belongs to this list
  bool known;  // the sessions were sorted on this very list: their places hold
  bool whole;  // nothing was filtered out: a row's index is its place
};

template <typename Entry>
Marking<Entry> MarkingOf(SourceRows<Entry> source, int place, const SessionLists* lists) {
  return {source, place, lists != nullptr && lists->SortedOn(place, source.list),
          source.whole || source.rows->size() == source.list->Sorted().size()};
}

// The group of a session's name in the marking's list: its noted place, or a look-up.
template <typename Entry>
NameGroup GroupOf(const Marking<Entry>& marking, const OpenSession& session, uint64_t hash) {
  if (marking.known) return session.at[marking.place];
  const NameGroup* group = marking.source.list->Group(session.name, hash);
  return group == nullptr ? NameGroup{} : *group;
}

// Marks the rows of `group`: they fill one range of the list's natural order, and the
// rows, kept in that order, hold their places in it.
template <typename Entry>
bool MarkGroup(const Marking<Entry>& marking, const NameGroup& group) {
  if (group.sortedEnd == 0) return false;
  if (marking.source.whole) {
    // Every entry is a row: the group's places are its rows.
    std::fill(marking.source.marks->begin() + group.sortedBegin,
              marking.source.marks->begin() + group.sortedEnd, uint8_t{1});
    return true;
  }
  NameRows& rows = *marking.source.rows;
  auto row = marking.whole ? rows.begin() + group.sortedBegin
                           : std::lower_bound(rows.begin(), rows.end(), group.sortedBegin,
                                              [](const NameRow& r, uint32_t position) {
                                                return r.position < position;
                                              });
  bool marked = false;
  for (; row != rows.end() && row->position < group.sortedEnd; ++row) {
    row->open = 1;
    marked = true;
  }
  return marked;
}

// The kept sessions in natural order, each name once: of names equal ignoring case the
// first session's row stays, marked open by the later ones. A session row's place is 0.
void SortKept(NameRows* kept) {
  // The session's index as its place while sorting, so that equal names keep their order.
  for (uint32_t k = 0; k < kept->size(); ++k) (*kept)[k].position = k;
  std::sort(kept->begin(), kept->end(), [](const NameRow& left, const NameRow& right) {
    const int32_t order = NaturalCompare(left.name, right.name);
    return order < 0 || (order == 0 && left.position < right.position);
  });
  size_t out = 0;
  for (size_t k = 0; k < kept->size(); ++k) {
    NameRow& row = (*kept)[k];
    // Names compare equal exactly when they are equal ignoring case.
    if (out > 0 && NaturalCompare((*kept)[out - 1].name, row.name) == 0) {
      (*kept)[out - 1].open = 1;
      continue;
    }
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
          } else if (m.whole && sessions[k]->at[m.place].sortedEnd != 0) {
            const uint32_t place = sessions[k]->at[m.place].sortedBegin;
            if (m.source.whole) {
              __builtin_prefetch(m.source.marks->data() + place);
            } else {
              __builtin_prefetch(m.source.rows->data() + place);
            }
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
        if (!matched) {
          kept.push_back(NameRow{session.name.data(), static_cast<uint32_t>(session.name.size()),
                                 0, session.open});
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
    // A smaller source that stands whole is made into rows here: it is the smaller one.
    NameRows made;
    const NameRows* rows = m.source.rows;
    if (m.source.whole) {
      made.reserve(m.source.size());
      for (size_t k = 0; k < m.source.size(); ++k) made.push_back(m.source.At(k));
      rows = &made;
    }
    NameRows both;
    both.reserve(combined.few.size() + rows->size());
    std::merge(rows->begin(), rows->end(), combined.few.begin(), combined.few.end(),
               std::back_inserter(both), NaturalRowLess);
    combined.few = std::move(both);
  }
  return combined;
}

}  // namespace

CombinedRows<NameEntry> CombineSessions(SourceRows<NameEntry> logical,
                                        SourceRows<NameEntry> modular,
                                        const ShownSessions& sessions) {
  const SessionLists* lists = sessions.lists.get();
  return Combine({MarkingOf(logical, 0, lists), MarkingOf(modular, 1, lists)}, sessions.classed);
}

CombinedRows<ResourceEntry> CombineSessions(SourceRows<ResourceEntry> visa,
                                            const ShownSessions& sessions) {
  return Combine({MarkingOf(visa, 2, sessions.lists.get())}, sessions.resource);
}

}  // namespace catalogue
