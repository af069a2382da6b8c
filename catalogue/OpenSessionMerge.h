// The open-sessions room: the host's open sessions, read (SessionAnswer.h), sorted into
// the sources their base names belong to (SessionSort.h), remembered for later requests
// (RememberedSessions.h), handed back filtered, and combined with a request's rows
// (CombineSessions.h). The request's policy (when to merge, which lists) stays in the
// plug-in's request.
//
// Shared value: the remembered sessions (classed, resource, other: one set)
//   Read by: a merge whose host answer keeps them (1)
//   Changed by: a merge whose host answer (0) was walked well, unless the answer to a
//     query that began later is remembered already
//   Safe because: the three lists are one immutable set behind a shared pointer,
//     swapped under a lock that no host call is made under, with the number of the
//     query they answer (taken under that lock as the query begins), so an older answer
//     never replaces a newer one; a merge shows the set it made itself, or the set it
//     took from the lock, never another request's in between
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/OpenSession.h"
#include "catalogue/PublishedList.h"
#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The sessions of one host answer, sorted by where their base names were found. Never
// changed once made.
struct SortedSessions {
  std::vector<OpenSession> classed;
  std::vector<OpenSession> resource;
  std::vector<OpenSession> other;

  // The answer's texts (every session's name and base name, each followed by a NUL),
  // then the classes and prefixes the classed sessions carry: the sessions' views
  // point in here.
  std::string texts;
  size_t answerBytes = 0;  // the answer's part of `texts`
  // Every session was read whole: an answer that brings the same texts while the same
  // lists stand is served by these sessions again.
  bool whole = false;
  // The lists the base names were looked up in, and the sessions' places `at` refer to.
  const void* sources[3] = {};
  std::weak_ptr<const void> sourcesAlive[3];
  // The sessions named like their base names (ignoring case), by the base name's folded
  // hash: a later answer sorted on the same lists takes what such a session found (its
  // list, class and places) for a session on the same base name, instead of looking it
  // up again. Linear probing in a power of two at most half full; `session` is the
  // session's list (1 classed, 2 resource, 3 other) << 30 | its index + 1, 0 when free.
  struct ByBase {
    uint32_t check = 0;
    uint32_t session = 0;
  };
  std::vector<ByBase> byBase;

  std::string_view AnswerText() const { return std::string_view(texts).substr(0, answerBytes); }
  // Whether `list` is still the k-th list these sessions were sorted on, so that their
  // places in it hold. A list counts as the same only while it is alive (or is the one
  // empty list, which always is), so a new list at the address of a freed one is never
  // taken for it.
  bool SortedOn(int k, const void* list) const;
};

// The sessions one merge shows: the filtered classed sessions followed by the others,
// and the filtered resource sessions, pointing into `sorted`, which they keep alive.
struct ShownSessions {
  std::shared_ptr<const SortedSessions> sorted;
  std::vector<const OpenSession*> classed;
  std::vector<const OpenSession*> resource;
};

// The catalogue lists one request took, which its rows and its merge both come from:
// the modular and VISA lists are the empty lists while their tasks were busy. A base
// name is looked up in them in this order (each finds the first entry of that name in
// its source order).
struct MergeSources {
  NameEntryView logical;
  NameEntryView modular;
  ResourceEntryView visa;

  // The k-th list as an identity, and as a pointer that tells whether it still lives.
  const void* At(int k) const;
  std::weak_ptr<const void> AliveAt(int k) const;
  // Whether `sessions` were sorted on these very lists, all three
  // (SortedSessions::SortedOn).
  bool Sorted(const SortedSessions& sessions) const;
};

// Returns 0; 6 or 7 when reading the last session of the host's answer failed (status 2
// or another); or the host's own status of the query when it is neither 0 nor 1. Base
// names are looked up in the logical list, then the modular list, then the VISA list.
hostbind::Answer MergeOpenSessions(uint32_t applicationReference, const MergeSources& sources,
                                   ShownSessions* shown, hostbind::VariantRef attributes);

}  // namespace catalogue
