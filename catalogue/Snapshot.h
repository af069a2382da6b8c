// A request's snapshot: the published list of each source that one request took, once,
// with its tasks' busy state. The request's rows, its merge and its searching row all
// come from it, and it holds the lists until the request's array is built (the rows
// point into them). A source whose task was busy is its empty list.
#pragma once

#include "catalogue/ListIdentity.h"
#include "catalogue/NameEntry.h"
#include "catalogue/PublishedList.h"
#include "catalogue/SessionTerms.h"

namespace catalogue {

struct Snapshot {
  SharedList<NameEntry> logical;
  SharedList<NameEntry> modular;
  SharedList<ResourceEntry> visa;
  bool searching = false;  // a refresh was still running: the list carries the searching row

  // A source's list as an identity, to compare with, and to remember.
  const void* ListOf(Source source) const;
  ListIdentity IdentityOf(Source source) const;
  // Whether every source's list is the one that `sortedOn` remembers.
  bool Is(const PerSource<ListIdentity>& sortedOn) const;
};

}  // namespace catalogue
