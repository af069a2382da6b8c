// The open-sessions room, last job: folds the sessions that the merge handed back into
// a request's rows. Every row named like a session (ignoring case) is marked open and
// the session adds no row; a session that matches no row, nor a session kept before
// it, is kept as a row of its own. The result is one list in natural order.
//
// The rows of each source are already in that source's natural order (filtering keeps
// order), so the sessions are found through the groups that each published list built
// when it was made, only the kept sessions are sorted, and the lists are merged: the
// work is linear in the rows, plus s log s for the sessions.
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/NameRow.h"
#include "catalogue/PublishedList.h"

#include <vector>

namespace catalogue {

// The rows a request made from one published list, with that list.
template <typename Entry>
struct RowSource {
  NameRows* rows;
  const PublishedList<Entry>* list;
};

// The combined list is left in the rows of the largest source, which the result names.
const NameRows& CombineSessions(
    RowSource<NameEntry> logical, RowSource<NameEntry> modular,
    const std::vector<const NameEntry*>& sessions);
const NameRows& CombineSessions(
    RowSource<ResourceEntry> visa,
    const std::vector<const ResourceEntry*>& sessions);

// The rows of a name-list order: negative, zero or positive as NaturalCompare.
bool NaturalRowLess(const NameRow& left, const NameRow& right);

}  // namespace catalogue
