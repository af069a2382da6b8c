// The name list as the host's control reads it: rows, identifiers, glyphs and count,
// read back through the stand-in host's own variants.
#include "catalogue/NameArrayBuilder.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using catalogue_test::PlainRow;
using catalogue_test::PlainRows;
using hostbind::HostHandle;

const std::string kSearching = "<Searching for more>";

// A row as "g=1123 id=-1 n:text": every number attribute, then every text attribute,
// each in key order; "(none)" for a slot where nothing was set.
std::string Describe(const standin::VariantView& row) {
  if (!row.exists) return "(none)";
  std::string described;
  for (const auto& [key, value] : row.numbers) {
    // The signed cast makes a separator's identifier, held as 0xFFFFFFFF, print as "id=-1" instead
    // of 4294967295.
    described += (described.empty() ? "" : " ") + key + "=" +
                 std::to_string(static_cast<int32_t>(value));
  }
  for (const auto& [key, value] : row.texts) {
    // A null text shows as "<null>", so it cannot pass for an empty name, which shows as "n:".
    described += (described.empty() ? "" : " ") + key + ":" + value.value_or("<null>");
  }
  return described;
}

// Slot `row` of the block as the host would reach it, whatever the count says.
standin::VariantView RawRow(HostHandle array, size_t row) {
  void* variant = nullptr;
  // The slots start 8 bytes into the block and take 8 bytes each, so slot 4 lies at byte 40.
  // Nothing checks `row` here: callers must stay below the slots allocated.
  std::memcpy(&variant, array.Block() + 8 + 8 * row, sizeof variant);
  return standin::ReadVariant(hostbind::VariantRef{variant});
}

std::vector<std::string> DescribeRows(const standin::ArrayView& view) {
  std::vector<std::string> rows;
  for (const auto& row : view.rows) rows.push_back(Describe(row));
  return rows;
}

// Every attribute write went to an element slot below `slots`.
void ExpectWritesInsideSlots(HostHandle array, size_t slots) {
  // With 2 slots the only addresses accepted are `first` and `first + 8`. The upper bound rejects
  // a write into the 8 bytes after the last slot, the remainder a write that starts inside a slot.
  const auto first = reinterpret_cast<uintptr_t>(array.Block()) + 8;
  for (const char* function : {"KdVariantPStrSetUI32Attr", "KdVariantPStrSetStringAttr"}) {
    for (const standin::Call& call : standin::CallsTo(function)) {
      const uintptr_t slot = call.arguments.at(0);
      EXPECT_GE(slot, first) << function;
      EXPECT_LT(slot, first + 8 * slots) << function;
      EXPECT_EQ((slot - first) % 8, 0u) << function;
    }
  }
}

size_t IdWrites(uint32_t id) {
  size_t writes = 0;
  for (const standin::Call& call : standin::CallsTo("KdVariantPStrSetUI32Attr")) {
    if (call.keys.at(0).Text() == "id" && call.arguments.at(2) == id) ++writes;
  }
  return writes;
}

TEST(NameArrayBuilderTest, RowsForEachMixOfLists) {
  const std::string search = "id=7 n:" + kSearching;
  struct Row {
    const char* label;
    PlainRows names;
    PlainRows resources;
    bool searching;
    std::vector<std::string> rows;
  };
  // A list that has rows is closed by id=-1, and id=3 and id=2 end the array. Searching turns the
  // last list's separator into id=6 and adds the searching row with a separator of its own. One
  // name and two VISA names thus take 1 + 1 + 2 + 1 + 2 + 2 = 9 slots.
  const std::vector<Row> rows = {
      {"nothing", {}, {}, false, {"id=3", "id=2"}},
      {"one name", {PlainRow{"a", 0}}, {}, false, {"n:a", "id=-1", "id=3", "id=2"}},
      {"a name and a VISA name",
       {PlainRow{"a", 1}},
       {PlainRow{"v", 0}},
       false,
       {"g=1123 n:a", "id=-1", "n:v", "id=-1", "id=3", "id=2"}},
      {"two names, searching, one name empty",
       {PlainRow{"", 0}, PlainRow{"b", 1}},
       {},
       true,
       {"n:", "g=1123 n:b", "id=6", search, "id=-1", "id=3", "id=2"}},
      {"three VISA names, searching",
       {},
       {PlainRow{"v1", 0}, PlainRow{"v2", 1}, PlainRow{"v3", 0}},
       true,
       {"n:v1", "g=1123 n:v2", "n:v3", "id=6", search, "id=-1", "id=3", "id=2"}},
      {"both lists, searching",
       {PlainRow{"a", 0}},
       {PlainRow{"v1", 0}, PlainRow{"v2", 0}},
       true,
       {"n:a", "id=-1", "n:v1", "n:v2", "id=6", search, "id=-1", "id=3", "id=2"}},
      // No row stands before the searching row to carry the identifier 6.
      {"searching only", {}, {}, true, {search, "id=-1", "id=3", "id=2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::Reset();
    const HostHandle sentinel = standin::MakeText("before");
    HostHandle result = sentinel;

    ASSERT_EQ(catalogue_test::BuildNameArray(&result, row.names, row.resources, row.searching), 0);

    const size_t slots = row.rows.size();
    const standin::ArrayView view = standin::ReadArray(result);
    ASSERT_TRUE(view.exists);
    EXPECT_EQ(view.count, static_cast<int32_t>(slots));
    EXPECT_EQ(view.reserved, 0u);
    // 8 bytes lie before the slots and 8 after them, so 2 slots take 32 bytes; the trailing 8 must
    // read as zero.
    EXPECT_EQ(standin::BlockSize(result), 8 * slots + 16);
    EXPECT_EQ(DescribeRows(view), row.rows);
    unsigned char tail[8];
    std::memcpy(tail, result.Block() + 8 + 8 * slots, sizeof tail);
    EXPECT_EQ(std::vector<unsigned char>(tail, tail + 8), std::vector<unsigned char>(8, 0));
    ExpectWritesInsideSlots(result, slots);
    // Searching alone takes 4 slots and has no row for identifier 6, while a single name already
    // makes it 6 slots, so `slots > 4` tells the two apart.
    EXPECT_EQ(IdWrites(6), row.searching && slots > 4 ? 1u : 0u);

    for (const standin::Call& call : standin::CallsTo("DSNewHandle")) {
      // This bound is for the scratch blocks. The array can be as small as 32 bytes, so requesting
      // it at that size through DSNewHandle would fail here.
      EXPECT_GE(call.arguments.at(0), 260u);
    }
    // The scratch blocks are released; the array is the host's and the old result
    // pointer's handle is left alone.
    const auto live = standin::LiveHandles();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].raw, sentinel.raw);
    EXPECT_EQ(live[1].raw, result.raw);
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

TEST(NameArrayBuilderTest, LongNamesReachTheHostWhole) {
  // Both names are longer than 260 bytes, the least scratch request the test above accepts, so a
  // block left at that size could not hold either.
  const std::string longName(300, 'L');
  const std::string longerName(1000, 'V');
  standin::Reset();
  HostHandle result{};
  ASSERT_EQ(catalogue_test::BuildNameArray(
                &result, {PlainRow{"short", 0}, PlainRow{longName, 0}},
                {PlainRow{longerName, 1}}, true),
            0);

  const standin::ArrayView view = standin::ReadArray(result);
  // Nine slots: two names, separator, VISA name, identifier 6, searching row, separator,
  // identifiers 3 and 2. That puts the VISA name at index 3 and the searching row at 5.
  ASSERT_EQ(view.count, 9);
  EXPECT_EQ(view.rows[0].Text("n"), "short");
  EXPECT_EQ(view.rows[1].Text("n"), longName);
  EXPECT_EQ(view.rows[3].Text("n"), longerName);
  EXPECT_EQ(view.rows[5].Text("n"), kSearching);
  ExpectWritesInsideSlots(result, 9);
  EXPECT_EQ(standin::LiveHandles().size(), 1u);
  EXPECT_EQ(standin::FaultReport(), "");
}

// One name (open), one VISA name, and the searching row when asked: rows 0 name,
// 1 separator, 2 VISA name, 3 identifier 6, 4 searching, 5 separator, 6 id 3, 7 id 2.
// The id writes come in that order after the glyph of row 0.
TEST(NameArrayBuilderTest, Failures) {
  using Setup = std::function<void()>;
  // Each helper only returns a closure. The loop runs it after Reset and after the sentinel is
  // made, so a failure belongs to one row of the table and `nth` counts the build's own calls.
  auto failId = [](int32_t status, unsigned nth) -> Setup {
    return [=] { standin::FailCall("KdVariantPStrSetUI32Attr", status, nth); };
  };
  auto failName = [](int32_t status, unsigned nth) -> Setup {
    return [=] { standin::FailCall("KdVariantPStrSetStringAttr", status, nth); };
  };
  auto failRelease = [](unsigned nth) -> Setup {
    return [=] { standin::FailCall("DSDisposeHandle", 5, nth); };
  };
  auto failAllocation = [](unsigned nth) -> Setup {
    return [=] { standin::FailAllocation(nth); };
  };
  const std::string search = "id=7 n:" + kSearching;
  struct Row {
    const char* label;
    Setup setup;
    bool searching;
    int32_t status;
    // What the slot holds shows how far the build got: a row's name goes in before its glyph, so a
    // failed glyph leaves "n:a" and a failed name leaves "(none)".
    size_t checkedRow;
    std::string checked;  // what that row holds afterwards
    bool releaseFails = false;
  };
  // A failed allocation or host status 2 comes back as 6, and status 5 as 7, but failures in the
  // searching row's block or text, or in identifiers 3, 6 and 7, still give 0. The third number
  // write shows why `searching` matters: it puts -1 in slot 3, which 6 then overwrites when
  // searching, so its failure is tolerated there but gives 7 otherwise.
  const std::vector<Row> rows = {
      {"scratch block of the names", failAllocation(2), true, 6, 0, "(none)"},
      {"scratch block of the VISA names", failAllocation(3), true, 6, 0, "g=1123 n:a"},
      {"scratch block of the searching row", failAllocation(4), true, 0, 4, "id=7"},
      {"first name", failName(5, 1), true, 7, 0, "(none)"},
      {"first name, memory", failName(2, 1), true, 6, 0, "(none)"},
      {"searching row's name", failName(5, 3), true, 0, 4, "id=7"},
      {"glyph", failId(5, 1), true, 7, 0, "n:a"},
      {"separator after the names", failId(5, 2), true, 7, 2, "(none)"},
      {"separator replaced by 6", failId(5, 3), true, 0, 3, "id=6"},
      {"identifier 6", failId(5, 4), true, 0, 3, "id=-1"},
      {"identifier 7", failId(5, 5), true, 0, 4, "n:" + kSearching},
      {"separator after the searching row", failId(5, 6), true, 7, 4, search},
      {"identifier 3", failId(5, 7), true, 0, 6, "(none)"},
      {"identifier 2", failId(5, 8), true, 7, 6, "id=3"},
      {"identifier 2, memory", failId(2, 8), true, 6, 6, "id=3"},
      {"separator after the VISA names", failId(5, 3), false, 7, 2, "n:v"},
      {"release of the first scratch block", failRelease(1), true, 7, 0, "g=1123 n:a", true},
      {"release of the searching row's block", failRelease(3), true, 0, 4, search, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::Reset();
    const HostHandle sentinel = standin::MakeText("before");
    HostHandle result = sentinel;
    row.setup();

    EXPECT_EQ(catalogue_test::BuildNameArray(&result, {PlainRow{"a", 1}},
                                             {PlainRow{"v", 0}}, row.searching),
              row.status);

    // The array stays with the result pointer; its count is written only on success.
    ASSERT_TRUE(standin::IsLive(result));
    ASSERT_NE(result.raw, sentinel.raw);
    // Without the searching row the slots are name, separator, VISA name, separator, identifier 3
    // and identifier 2, which makes 6.
    const size_t slots = row.searching ? 8 : 6;
    const int32_t count = row.status == 0 ? static_cast<int32_t>(slots) : 0;
    EXPECT_EQ(standin::ReadArray(result).count, count);
    // The count is 0 after a failure, so the row is read straight from its slot.
    EXPECT_EQ(Describe(RawRow(result, row.checkedRow)), row.checked);
    ExpectWritesInsideSlots(result, slots);
    // A block whose release failed may stay live, so the total of two, sentinel and array, is
    // checked only in the other cases.
    if (!row.releaseFails) {
      EXPECT_EQ(standin::LiveHandles().size(), 2u);
    }
    EXPECT_TRUE(standin::IsLive(sentinel));
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

TEST(NameArrayBuilderTest, NoArray) {
  standin::Reset();
  const HostHandle sentinel = standin::MakeText("before");
  HostHandle result = sentinel;
  // The sentinel already exists, so allocation 1 is the array itself; the scratch blocks come
  // after it.
  standin::FailAllocation(1);

  EXPECT_EQ(catalogue_test::BuildNameArray(&result, {PlainRow{"a", 0}}, {}, true), 6);

  // On this failure the pointer ends up null instead of keeping the old handle, and the text it
  // referred to is not disposed.
  EXPECT_EQ(result.raw, nullptr);
  EXPECT_TRUE(standin::IsLive(sentinel));
  EXPECT_EQ(standin::CallCount("KdVariantPStrSetStringAttr"), 0u);
  EXPECT_EQ(standin::CallCount("KdVariantPStrSetUI32Attr"), 0u);
  EXPECT_EQ(standin::FaultReport(), "");
}

}  // namespace
