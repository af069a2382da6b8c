#include "catalogue/NameArrayBuilder.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::HostStatus;
using hostbind::kHostDone;

constexpr uint32_t kOpenGlyph = 1123;
constexpr size_t kScratchBytes = 260;  // a 4-byte count and up to 256 bytes of text

// Row identifiers; their meaning is the host's.
constexpr uint32_t kSeparator = 0xFFFFFFFF;
constexpr uint32_t kSeparatorBeforeSearching = 6;
constexpr uint32_t kSearchingRow = 7;
constexpr uint32_t kClosingRow3 = 3;
constexpr uint32_t kClosingRow2 = 2;

// The searching row, without the allocation a ResourceEntry would need.
const std::string kSearchingName = "<Searching for more>";

HostStatus SetId(HostHandle array, size_t row, uint32_t id) {
  return hostbind::KdVariantPStrSetUI32Attr(hostbind::NameArraySlot(array, row),
                                           hostbind::kIdKey, id);
}

// Walks rows in order: a combined list through its splice points, a plain run as it is.
template <typename Rows, typename Visit>
void ForEachRow(const Rows& rows, Visit visit) {
  if constexpr (requires { rows.ForEach(visit); }) {
    rows.ForEach(visit);
  } else {
    for (const NameRow& row : rows) visit(row);
  }
}

template <typename Rows>
size_t LongestName(const Rows& rows) {
  if constexpr (requires { rows.LongestName(); }) {
    return rows.LongestName();
  } else {
    size_t longest = 0;
    for (const NameRow& row : rows) longest = std::max<size_t>(longest, row.size);
    return longest;
  }
}

// Fills consecutive rows from `firstRow` on with the rows' names and, on open rows, the
// open-session glyph. One scratch block serves every row of the call. It is made large
// enough for the longest name (at least 260 bytes), so that a long name reaches the host
// whole. 0, 2 when the scratch block cannot be had, or the failing host status.
template <typename Rows>
HostStatus WriteRows(const Rows& rows, HostHandle array, size_t firstRow) {
  const size_t longest = LongestName(rows);
  if (longest > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 4) {
    return hostbind::kHostOutOfMemory;  // the count could not say how long the name is
  }
  hostbind::UniqueHostHandle scratch(
      hostbind::WithBlockOrNone(hostbind::DSNewHandle(std::max(kScratchBytes, 4 + longest))));
  if (!scratch) return hostbind::kHostOutOfMemory;
  unsigned char* const block = scratch.Get().Block();

  HostStatus status = kHostDone;
  size_t row = firstRow;
  ForEachRow(rows, [&](const NameRow& entry) {
    // After a failing call the rest is not written.
    if (status != kHostDone) return;
    const std::string_view name = entry.Name();
    const int32_t count = static_cast<int32_t>(name.size());
    std::memcpy(block, &count, sizeof count);
    if (count > 0) std::memcpy(block + sizeof count, name.data(), name.size());
    const hostbind::VariantSlot slot = hostbind::NameArraySlot(array, row);
    status = hostbind::KdVariantPStrSetStringAttr(slot, hostbind::kNameKey, scratch.Get());
    if (status != kHostDone) return;
    if (entry.open != 0) {
      status = hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kGlyphKey, kOpenGlyph);
      if (status != kHostDone) return;
    }
    ++row;
  });
  const HostStatus released = scratch.Reset();
  return status != kHostDone ? status : released;
}

// The row writers of the two lists: the names from row 0, the VISA names after them.
HostStatus WriteNameEntryRows(const CombinedRows<NameEntry>& nameList, HostHandle array) {
  return WriteRows(nameList, array, 0);
}
HostStatus WriteResourceEntryRows(const CombinedRows<ResourceEntry>& visaList, HostHandle array,
                                  size_t firstRow) {
  return WriteRows(visaList, array, firstRow);
}

// Every row after the array is made; returns the status that fails the build, or 0.
HostStatus FillRows(HostHandle array, const CombinedRows<NameEntry>& nameList,
                    const CombinedRows<ResourceEntry>& visaList, bool searching, size_t slots) {
  HostStatus status = WriteNameEntryRows(nameList, array);
  if (status != kHostDone) return status;
  size_t next = 0;
  if (!nameList.empty()) {
    status = SetId(array, nameList.size(), kSeparator);
    if (status != kHostDone) return status;
    next = nameList.size() + 1;
  }
  status = WriteResourceEntryRows(visaList, array, next);
  if (status != kHostDone) return status;
  next += visaList.size();

  HostStatus pending = kHostDone;
  if (!visaList.empty()) {
    pending = SetId(array, next, kSeparator);
    ++next;
  }
  if (searching) {
    const NameRow searchingRow = NameRow::Of(kSearchingName, 0);
    WriteRows(std::span<const NameRow>(&searchingRow, 1), array, next);
    ++next;
    // With no names before it the searching row is row 0: there is no row to mark.
    if (next >= 2) SetId(array, next - 2, kSeparatorBeforeSearching);
    SetId(array, next - 1, kSearchingRow);
    pending = SetId(array, next, kSeparator);
    ++next;
  }
  if (pending != kHostDone) return pending;

  SetId(array, next, kClosingRow3);
  ++next;
  status = SetId(array, next, kClosingRow2);
  if (status != kHostDone) return status;
  hostbind::SetNameArrayCount(array, static_cast<int32_t>(slots));
  return kHostDone;
}

}  // namespace

hostbind::Answer BuildNameArray(HostHandle* result, const CombinedRows<NameEntry>& nameList,
                                const CombinedRows<ResourceEntry>& visaList, bool searching) {
  const size_t names = nameList.size();
  const size_t resources = visaList.size();
  const size_t slots = (names > 0 ? names + 1 : 0) + (resources > 0 ? resources + 1 : 0) +
                       (searching ? 2 : 0) + 2;
  const HostHandle array =
      hostbind::WithBlockOrNone(hostbind::DSNewHClr(hostbind::NameArrayBytes(slots)));
  // The array is the host's from here on, whatever the rows come to.
  *result = array;
  if (!array) return hostbind::kAnswerOutOfMemory;
  const HostStatus status = FillRows(array, nameList, visaList, searching, slots);
  if (status == kHostDone) return hostbind::kAnswerDone;
  return hostbind::AnswerForHostFailure(status);
}

}  // namespace catalogue
