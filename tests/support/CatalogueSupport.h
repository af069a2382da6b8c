// What the tests ask of the catalogue that the system itself never asks: names compared
// as whole strings, a catalogue's entries as a copy, a search in list order, and the
// open-session merge and the list assembly on plain lists. Each is written on the
// system's own operations, so a test of one of them tests those.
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

// The merge on plain lists, with copies of the shown sessions (a classed session with
// the class and prefix it carries); `classedOut` and `resourceOut` are empty on entry.
// The logical names are LogicalNameCatalogue's; the control's filters are read from
// `attributes` as a request reads them.
hostbind::Answer MergeOpenSessions(uint32_t applicationReference,
                                   const catalogue::NameEntryList& modularSource,
                                   const catalogue::ResourceEntryList& visaSource,
                                   catalogue::NameEntryList* classedOut,
                                   catalogue::ResourceEntryList* resourceOut,
                                   hostbind::VariantRef attributes);

// A row as a test writes it for the assembly: its name, and whether it is marked open.
struct PlainRow {
  std::string name;
  uint8_t open = 0;
};
using PlainRows = std::vector<PlainRow>;

// Rows of entries, none marked open; rows of shown sessions, each marked open.
template <typename Entry>
PlainRows RowsOf(const std::vector<Entry>& entries, uint8_t open) {
  PlainRows rows;
  for (const Entry& entry : entries) rows.push_back({entry.name, open});
  return rows;
}

// The assembly of plain rows, written in the lists' own order.
hostbind::Answer BuildNameArray(hostbind::HostHandle* result, const PlainRows& nameList,
                                const PlainRows& visaList, bool searching);

}  // namespace catalogue_test
