/*
 * Runs the open-session merge and the array assembly on lists that a test writes out by hand. For
 * the merge, both source lists are published as shared snapshots, the control's filters are read,
 * and the sessions chosen are copied out as entries. For the assembly, each plain row becomes one
 * of the few rows of a combined list whose large source is empty. The logical names are not passed
 * in: the merge takes them from LogicalNameCatalogue, so its result depends on what that holds at
 * the time.
 */
#include "tests/support/CatalogueSupport.h"

#include "catalogue/CombinedRows.h"
#include "catalogue/ControlFilter.h"
#include "catalogue/NameArrayBuilder.h"
#include "catalogue/NameRow.h"
#include "catalogue/OpenSessionMerge.h"
#include "catalogue/PublishedList.h"

#include <memory>
#include <new>
#include <string>

namespace catalogue_test {
namespace {

using catalogue::NameEntry;
using catalogue::OpenSession;
using catalogue::ResourceEntry;

NameEntry EntryOf(const OpenSession& session) {
  return NameEntry(std::string(session.name), std::string(session.driverClass),
                   std::string(session.driverPrefix));
}

// Rows with no large source: the assembly writes the few rows as they stand, so a plain
// list keeps its own order.
template <typename Entry>
catalogue::CombinedRows<Entry> RowsInListOrder(const PlainRows& list,
                                               const catalogue::PublishedList<Entry>& empty,
                                               catalogue::NameRows* none,
                                               std::vector<uint8_t>* noMarks) {
  // The large source is given by address, so the caller must keep `empty`, `none` and `noMarks`
  // alive while the rows are in use.
  catalogue::CombinedRows<Entry> rows{{&empty, none, noMarks}, {}};
  rows.few.reserve(list.size());
  for (const PlainRow& row : list) rows.few.push_back(catalogue::NameRow::Of(row.name, row.open));
  return rows;
}

}  // namespace

hostbind::Answer MergeOpenSessions(uint32_t applicationReference,
                                   const catalogue::NameEntryList& modularSource,
                                   const catalogue::ResourceEntryList& visaSource,
                                   catalogue::NameEntryList* classedOut,
                                   catalogue::ResourceEntryList* resourceOut,
                                   hostbind::VariantRef attributes) {
  catalogue::ShownSessions shown;
  hostbind::Answer status = hostbind::kAnswerDone;
  try {
    const auto modular = std::make_shared<const catalogue::PublishedList<NameEntry>>(modularSource);
    const auto visa = std::make_shared<const catalogue::PublishedList<ResourceEntry>>(visaSource);
    catalogue::ControlFilter filter;
    catalogue::ReadControlFilter(attributes, &filter);
    status = catalogue::MergeOpenSessions(
        applicationReference, {catalogue::LogicalNameCatalogue().Current(), modular, visa},
        filter, &shown, attributes);
    // `shown` holds only pointers to sessions, so their texts are copied before it goes out of
    // scope. The copy runs whatever `status` is.
    for (const OpenSession* session : shown.classed) classedOut->push_back(EntryOf(*session));
    for (const OpenSession* session : shown.resource) {
      resourceOut->emplace_back(std::string(session->name));
    }
  } catch (const std::bad_alloc&) {
    // Memory can run out halfway through the copying, so both outputs are emptied rather than left
    // with part of the sessions.
    classedOut->clear();
    resourceOut->clear();
    return hostbind::kAnswerOutOfMemory;
  }
  return status;
}

hostbind::Answer BuildNameArray(hostbind::HostHandle* result, const PlainRows& nameList,
                                const PlainRows& visaList, bool searching) {
  // Both lists share these two, which outlive the assembly call below.
  catalogue::NameRows none;
  std::vector<uint8_t> noMarks;
  const auto names = RowsInListOrder(nameList, catalogue::EmptyNameEntries(), &none, &noMarks);
  const auto visaNames =
      RowsInListOrder(visaList, catalogue::EmptyResourceEntries(), &none, &noMarks);
  return catalogue::BuildNameArray(result, names, visaNames, searching);
}

}  // namespace catalogue_test
