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

// What a row shows of each kind of input: its name and whether it is open.
std::string_view NameOf(const NameEntry& entry) { return entry.name; }
std::string_view NameOf(const ResourceEntry& entry) { return entry.name; }
std::string_view NameOf(const NameRow& row) { return row.Name(); }
template <typename Entry>
uint8_t OpenOf(const Entry& entry) {
  return entry.open;
}

int32_t SetId(HostHandle array, size_t row, uint32_t id) {
  return hostbind::KdVariantPStrSetUI32Attr(hostbind::NameArraySlot(array, row),
                                           hostbind::kIdKey, id);
}

// Walks rows in order: a combined list through its splice points, a plain list as it is.
template <typename Rows, typename Visit>
void ForEachRow(const Rows& rows, Visit visit) {
  if constexpr (requires { rows.ForEach(visit); }) {
    rows.ForEach(visit);
  } else {
    for (const auto& row : rows) visit(row);
  }
}

template <typename Rows>
size_t LongestName(const Rows& rows) {
  if constexpr (requires { rows.LongestName(); }) {
    return rows.LongestName();
  } else {
    size_t longest = 0;
    for (const auto& row : rows) longest = std::max(longest, NameOf(row).size());
    return longest;
  }
}

// One scratch block serves every row of the call. It is made large enough for the
// longest name, so that a long name reaches the host whole.
template <typename Rows>
int32_t WriteRows(const Rows& rows, HostHandle array, size_t firstRow) {
  const size_t longest = LongestName(rows);
  if (longest > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 4) {
    return hostbind::kHostOutOfMemory;  // the count could not say how long the name is
  }
  const HostHandle scratch = hostbind::DSNewHandle(std::max(kScratchBytes, 4 + longest));
  if (!scratch) return hostbind::kHostOutOfMemory;

  int32_t status = 0;
  size_t row = firstRow;
  ForEachRow(rows, [&](const auto& entry) {
    // After a failing call the rest is not written.
    if (status != 0) return;
    const std::string_view name = NameOf(entry);
    const int32_t count = static_cast<int32_t>(name.size());
    std::memcpy(scratch.Block(), &count, sizeof count);
    if (count > 0) std::memcpy(scratch.Block() + sizeof count, name.data(), name.size());
    const hostbind::VariantSlot slot = hostbind::NameArraySlot(array, row);
    status = hostbind::KdVariantPStrSetStringAttr(slot, hostbind::kNameKey, scratch);
    if (status != 0) return;
    if (OpenOf(entry) != 0) {
      status = hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kGlyphKey, kOpenGlyph);
      if (status != 0) return;
    }
    ++row;
  });
  const int32_t released = hostbind::DSDisposeHandle(scratch);
  return status != 0 ? status : released;
}

// Every row after the array is made; returns the status that fails the build, or 0.
template <typename Names, typename Resources>
int32_t FillRows(HostHandle array, const Names& nameList, const Resources& visaList,
                 bool searching, size_t slots) {
  int32_t status = WriteRows(nameList, array, 0);
  if (status != 0) return status;
  size_t next = 0;
  if (!nameList.empty()) {
    status = SetId(array, nameList.size(), kSeparator);
    if (status != 0) return status;
    next = nameList.size() + 1;
  }
  status = WriteRows(visaList, array, next);
  if (status != 0) return status;
  next += visaList.size();

  int32_t pending = 0;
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
  if (pending != 0) return pending;

  SetId(array, next, kClosingRow3);
  ++next;
  status = SetId(array, next, kClosingRow2);
  if (status != 0) return status;
  hostbind::SetNameArrayCount(array, static_cast<int32_t>(slots));
  return 0;
}

}  // namespace

int32_t WriteNameEntryRows(const NameEntryList& entries, HostHandle result) {
  return WriteRows(entries, result, 0);
}

int32_t WriteResourceEntryRows(const ResourceEntryList& entries, HostHandle result,
                               size_t firstRow) {
  return WriteRows(entries, result, firstRow);
}

namespace {

template <typename Names, typename Resources>
int32_t Build(HostHandle* result, const Names& nameList, const Resources& visaList,
              bool searching) {
  const size_t names = nameList.size();
  const size_t resources = visaList.size();
  const size_t slots = (names > 0 ? names + 1 : 0) + (resources > 0 ? resources + 1 : 0) +
                       (searching ? 2 : 0) + 2;
  const HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(slots));
  *result = array;
  if (!array) return hostbind::kAnswerOutOfMemory;
  const int32_t status = FillRows(array, nameList, visaList, searching, slots);
  if (status == 0) return 0;
  return hostbind::AnswerForHostFailure(status);
}

}  // namespace

int32_t BuildNameArray(HostHandle* result, const NameEntryList& nameList,
                       const ResourceEntryList& visaList, bool searching) {
  return Build(result, nameList, visaList, searching);
}

int32_t BuildNameArray(HostHandle* result, const CombinedRows<NameEntry>& nameList,
                       const CombinedRows<ResourceEntry>& visaList, bool searching) {
  return Build(result, nameList, visaList, searching);
}

}  // namespace catalogue
