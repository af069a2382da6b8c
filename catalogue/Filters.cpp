#include "catalogue/Filters.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace catalogue {
namespace {

using hostbind::HostStatus;
using hostbind::kHostDone;
using hostbind::OwnedText;
using hostbind::VariantRef;

constexpr uint32_t kNameEntryBit = 0x1000;
constexpr uint32_t kResourceEntryBit = 0x2000;

// The display filter, 0 when the control has none. Any other failing status is the
// caller's to return, with nothing selected.
HostStatus ReadDisplayFilter(VariantRef attributes, uint32_t* filter) {
  *filter = 0;
  const HostStatus status =
      hostbind::KdVariantPStrGetUI32Attr(&attributes, hostbind::kDisplayFilterKey, filter);
  if (status == kHostDone) return kHostDone;
  // An absent or unreadable filter selects nothing, whatever the host left in the value.
  *filter = 0;
  return status == hostbind::kHostAttributeAbsent ? kHostDone : status;
}

// The type class as owned text (null for none); an absent attribute is no error.
HostStatus ReadTypeClass(VariantRef attributes, OwnedText* text) {
  hostbind::UniqueHostHandle handle;
  HostStatus status =
      hostbind::KdVariantPStrGetStringAttr(&attributes, hostbind::kTypeClassKey, &handle);
  if (status == kHostDone) status = hostbind::TakeHostText(text, std::move(handle));
  return status == hostbind::kHostAttributeAbsent ? kHostDone : status;
}

// "Ivi" in any case stands for every class.
bool NarrowsByClass(const char* typeClass) {
  if (typeClass == nullptr || typeClass[0] == '\0') return false;
  return !EqualIgnoringCase(typeClass, std::strlen(typeClass), "Ivi", 3);
}

// Whether an entry passes a narrowing type class; entries without a class always pass.
struct ClassMatch {
  template <typename Entry>
  bool operator()(const Entry& entry, const char* narrowing) const {
    if constexpr (requires { MatchesTypeClass(entry, narrowing); }) {
      return MatchesTypeClass(entry, narrowing);
    } else {
      return true;
    }
  }
};

// The one filtering walk of every form. `entries` is walked in its order; `keep(entry)`
// adds an entry to the result; `matches(entry, typeClass)` says whether it passes a
// narrowing type class.
// With `whole` given, a result that would hold every entry is left empty and `*whole`
// set instead.
template <typename Result, typename Entries, typename Keep, typename Matches = ClassMatch>
HostStatus FilterInto(const Entries& entries, Result* result, VariantRef attributes, uint32_t bit,
                      bool byClass, Keep keep, bool* whole = nullptr, Matches matches = {}) {
  if (whole != nullptr) *whole = false;
  uint32_t filter = 0;
  HostStatus status = ReadDisplayFilter(attributes, &filter);
  if (status != kHostDone) return status;
  if ((filter & bit) == 0) {
    result->clear();
    return kHostDone;
  }
  OwnedText typeClass;
  if (byClass) status = ReadTypeClass(attributes, &typeClass);
  const char* narrowing = NarrowsByClass(typeClass.get()) ? typeClass.get() : nullptr;
  if (whole != nullptr && narrowing == nullptr) {
    result->clear();
    *whole = true;
    return status;
  }
  try {
    // Filled in place, so that a result that is used again keeps its room; a failure
    // below empties it, so it is never seen half filled.
    result->clear();
    // Room for every entry, also when a type class narrows: one allocation at most, and
    // none for a result that keeps its room from an earlier request.
    result->reserve(std::size(entries));
    for (const auto& entry : entries) {
      if (narrowing != nullptr && !matches(entry, narrowing)) continue;
      keep(*result, entry);
    }
  } catch (const std::bad_alloc&) {
    // A half-filtered list would show names the control did not ask for: show none.
    result->clear();
    return hostbind::kHostOutOfMemory;
  }
  return status;
}

// The published list's entries in natural order, each with its place in that order;
// the names are read from the list's packed copy, in memory order.
template <typename Entry>
HostStatus FilterRows(const PublishedList<Entry>& source, SourceRows<Entry>* rows,
                      VariantRef attributes, uint32_t bit, bool byClass) {
  const auto& sorted = source.Sorted();
  rows->list = &source;
  rows->marks->assign(sorted.size(), 0);
  const Entry* const* first = sorted.data();
  uint8_t* marks = rows->marks->data();
  // A type class is matched once for each class-and-prefix pair of the list, and an
  // entry's pair found by its place: in natural order the entries lie scattered, and
  // reading each for its class would cost a cache miss.
  // A list's few pairs are noted in place; a list of many takes room for them.
  uint8_t fewPasses[64];
  std::vector<uint8_t> manyPasses;
  const uint8_t* pairPasses = nullptr;
  const auto matches = [&](const Entry* const& entry, const char* narrowing) {
    if constexpr (requires { entry->driverClass; }) {
      if (pairPasses == nullptr) {
        const auto& pairs = source.ClassPairs();
        uint8_t* passes = fewPasses;
        if (pairs.size() > std::size(fewPasses)) {
          manyPasses.resize(pairs.size());
          passes = manyPasses.data();
        }
        const std::string_view typeClass(narrowing);
        for (size_t k = 0; k < pairs.size(); ++k) {
          passes[k] = MatchesTypeClass(pairs[k].driverClass, pairs[k].driverPrefix, typeClass);
        }
        pairPasses = passes;
      }
      return pairPasses[source.ClassPairOf(entry)] != 0;
    } else {
      return true;
    }
  };
  const HostStatus status = FilterInto(
      sorted, rows->rows, attributes, bit, byClass,
      [&source, first, marks](NameRows& kept, const Entry* const& entry) {
        const auto position = static_cast<uint32_t>(&entry - first);
        kept.push_back(NameRow{source.SortedName(position), source.SortedNameSize(position),
                               position, source.SortedOpen(position)});
        marks[position] = kPassed;
      },
      &rows->whole, matches);
  // A walk given up empties its rows: no place counts as passed either.
  if (status != kHostDone && !rows->whole && rows->rows->empty()) {
    std::fill(rows->marks->begin(), rows->marks->end(), 0);
  }
  return status;
}

// Pointers to the entries that pass, in the list's order.
template <typename Entry>
HostStatus FilterPointers(const std::vector<Entry>& source, std::vector<const Entry*>* result,
                          VariantRef attributes, uint32_t bit, bool byClass) {
  return FilterInto(source, result, attributes, bit, byClass,
                    [](std::vector<const Entry*>& kept, const Entry& entry) {
                      kept.push_back(&entry);
                    });
}

}  // namespace

HostStatus FilterNameEntries(const NameEntryList& source, NameEntryList* result,
                             VariantRef attributes) {
  return FilterInto(source, result, attributes, kNameEntryBit, true,
                    [](NameEntryList& kept, const NameEntry& entry) { kept.push_back(entry); });
}

HostStatus FilterResourceEntries(const ResourceEntryList& source, ResourceEntryList* result,
                                 VariantRef attributes) {
  return FilterInto(
      source, result, attributes, kResourceEntryBit, false,
      [](ResourceEntryList& kept, const ResourceEntry& entry) { kept.push_back(entry); });
}

HostStatus FilterSessions(const std::vector<OpenSession>& source,
                          std::vector<const OpenSession*>* result, VariantRef attributes) {
  return FilterPointers(source, result, attributes, kNameEntryBit, true);
}

HostStatus FilterResourceSessions(const std::vector<OpenSession>& source,
                                  std::vector<const OpenSession*>* result, VariantRef attributes) {
  return FilterPointers(source, result, attributes, kResourceEntryBit, false);
}

HostStatus FilterNameEntries(const PublishedList<NameEntry>& source, SourceRows<NameEntry>* rows,
                             VariantRef attributes) {
  return FilterRows(source, rows, attributes, kNameEntryBit, true);
}

HostStatus FilterResourceEntries(const PublishedList<ResourceEntry>& source,
                                 SourceRows<ResourceEntry>* rows, VariantRef attributes) {
  return FilterRows(source, rows, attributes, kResourceEntryBit, false);
}

}  // namespace catalogue
