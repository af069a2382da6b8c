// What the tests ask of the catalogue that the system itself never asks: names compared
// as whole strings, an entry in a session's form, a catalogue's entries as a copy, a
// search in list order, and the open-session merge and the list assembly on plain entry
// lists. Each is written on the system's own operations, so a test of one of them tests
// those.
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/NameEntry.h"
#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace catalogue_test {

// Two whole names equal ignoring case, as the entries' comparison takes them.
inline bool EqualIgnoringCase(const std::string& left, const std::string& right) {
  return catalogue::EqualIgnoringCase(left.data(), left.size(), right.data(), right.size());
}

// An entry as a session on a name in no catalogue stands: open, no class, no prefix.
inline catalogue::NameEntry SessionEntry(std::string name) {
  return catalogue::NameEntry(std::move(name), 1, {}, {});
}

// A copy of the entries that the catalogue holds now, in source order.
template <typename Entry>
std::vector<Entry> Entries(const catalogue::Catalogue<Entry>& catalogue) {
  return catalogue.Current()->Entries();
}

// The first entry in [first, last) whose name equals `name` ignoring case, or `last`:
// the search in list order that a look-up by name must agree with.
template <typename Iterator>
Iterator FindByName(Iterator first, Iterator last, const std::string& name) {
  for (; first != last; ++first) {
    if (EqualIgnoringCase(first->name, name)) return first;
  }
  return last;
}

// The merge on plain lists, with copies of the shown sessions; `classedOut` and
// `resourceOut` are empty on entry. The logical names are LogicalNameCatalogue's.
hostbind::Answer MergeOpenSessions(uint32_t applicationReference,
                                   const catalogue::NameEntryList& modularSource,
                                   const catalogue::ResourceEntryList& visaSource,
                                   catalogue::NameEntryList* classedOut,
                                   catalogue::ResourceEntryList* resourceOut,
                                   hostbind::VariantRef attributes);

// The assembly of plain lists, their rows written in the lists' own order.
hostbind::Answer BuildNameArray(hostbind::HostHandle* result,
                                const catalogue::NameEntryList& nameList,
                                const catalogue::ResourceEntryList& visaList, bool searching);

}  // namespace catalogue_test
