// A published list sorts by natural keys first and reads names only where keys agree;
// its order, packed names and groups must be those of the plain sort with
// NaturalNameLess. NaturalKeyOf must never order two names against NaturalCompare.
#include "catalogue/NaturalOrder.h"
#include "catalogue/PublishedList.h"

#include "tests/catalogue/RandomNames.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace catalogue {
namespace {

// -1, 0 or 1 as the keys of `a` and `b` compare (high first, then low).
int KeyOrder(const std::string& a, const std::string& b) {
  const NaturalKey left = NaturalKeyOf(a.data(), a.size());
  const NaturalKey right = NaturalKeyOf(b.data(), b.size());
  if (left.high != right.high) return left.high < right.high ? -1 : 1;
  if (left.low != right.low) return left.low < right.low ? -1 : 1;
  return 0;
}

// A key may only tie names that differ, never order them the other way; names equal
// ignoring case have equal keys.
void ExpectKeyAgrees(const std::string& a, const std::string& b) {
  const int32_t order = NaturalCompare(a.c_str(), b.c_str());
  const int keys = KeyOrder(a, b);
  if (order == 0) {
    EXPECT_EQ(keys, 0) << "'" << a << "' and '" << b << "' are equal ignoring case";
  } else {
    EXPECT_TRUE(keys == 0 || (keys < 0) == (order < 0))
        << "'" << a << "' and '" << b << "': keys " << keys << ", order " << order;
  }
}

TEST(NaturalKey, NeverOrdersTwoNamesAgainstNaturalCompare) {
  test::RandomNames random(4242);
  for (int round = 0; round < 40000; ++round) {
    // Short names end inside the key, long ones run past it.
    const std::string a = random.Name(round % 2 == 0 ? 6 : 30);
    const std::string b = random.Near(a, round % 2 == 0 ? 6 : 30);
    ExpectKeyAgrees(a, b);
    ExpectKeyAgrees(b, a);
    if (HasFailure()) return;
  }
}

TEST(NaturalKey, AgreesWhereItsEncodingEscapesOrCounts) {
  const std::string longRun(300, '7');
  const std::string manyZeros(300, '0');
  // Each row: names that must keep their natural order in their keys, pairwise.
  const std::vector<std::vector<std::string>> rows = {
      {"a\x01", "a\x02", "a\x03", "a\x04", "a1", "a.", "a"},   // bytes under the marks
      {"\x01", "\x03z", "1", ".", ""},                          // at a name's start
      {"x" + longRun, "x" + longRun + "8", "x7" + longRun, "x9"},  // runs of 255 and more
      {"n" + manyZeros + "1", "n" + manyZeros.substr(1) + "1", "n01", "n1"},
      {"n" + manyZeros, "n" + manyZeros.substr(45), "n0", "n"},
      {"Dev2", "dev02", "DEV10", "Dev10a", "Dev10.a", "dev10\\"},
      {"\xE9t\xE9", "\xE9T\xE9", "ab\xE9", "abc", "ab.c", "ab\r", "ab\n1"},
  };
  for (size_t row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (const std::string& a : rows[row]) {
      for (const std::string& b : rows[row]) ExpectKeyAgrees(a, b);
    }
  }
  // And the keys settle the order of names that differ early, which is what they are for.
  EXPECT_LT(KeyOrder("Dev2", "DEV10"), 0);
  EXPECT_LT(KeyOrder("dev02", "Dev2"), 0);
  EXPECT_LT(KeyOrder("a.b", "a1"), 0);
  EXPECT_LT(KeyOrder("GPIB0::2::INSTR", "GPIB0::10::INSTR"), 0);
}

template <typename Entry>
Entry Made(const std::string& name);
template <>
NameEntry Made(const std::string& name) {
  return NameEntry(name, "IviDmm", "acme5");
}
template <>
ResourceEntry Made(const std::string& name) {
  return ResourceEntry(name);
}

template <typename Entry>
class PublishedListOrder : public ::testing::Test {};
using EntryKinds = ::testing::Types<NameEntry, ResourceEntry>;
TYPED_TEST_SUITE(PublishedListOrder, EntryKinds);

// Over pools in which many names share long beginnings or are equal ignoring case: the
// list's order against std::sort with NaturalNameLess, position by position (names equal
// ignoring case may stand in any order among themselves), the packed names
// against the sorted entries, and every group against a search in both orders.
TYPED_TEST(PublishedListOrder, IsThePlainSortsOrderWithItsGroups) {
  using Entry = TypeParam;
  test::RandomNames random(977);
  for (int round = 0; round < 300; ++round) {
    std::vector<Entry> entries;
    const size_t longest = round % 3 == 0 ? 4 : 24;
    for (const std::string& name : random.Pool(200, longest)) {
      entries.push_back(Made<Entry>(name));
    }
    std::vector<const Entry*> plain;
    for (const Entry& entry : entries) plain.push_back(&entry);
    std::sort(plain.begin(), plain.end(),
              [](const Entry* left, const Entry* right) { return NaturalNameLess(*left, *right); });

    const PublishedList<Entry> list(entries);
    ASSERT_EQ(list.Sorted().size(), entries.size());
    for (uint32_t k = 0; k < entries.size(); ++k) {
      const Entry& entry = *list.Sorted()[k];
      SCOPED_TRACE("round " + std::to_string(round) + ", position " + std::to_string(k) +
                   ": '" + entry.name + "'");
      ASSERT_EQ(NaturalCompare(entry.name.c_str(), plain[k]->name.c_str()), 0)
          << "the plain sort has '" << plain[k]->name << "'";
      ASSERT_EQ(std::string(list.SortedName(k), list.SortedNameSize(k)), entry.name);

      const NameGroup* group = list.Group(entry.name, PublishedList<Entry>::HashOf(entry.name));
      ASSERT_NE(group, nullptr);
      ASSERT_LE(group->sortedBegin, k);
      ASSERT_LT(k, group->sortedEnd);
      const auto sameName = [&](const Entry& other) {
        return catalogue_test::EqualIgnoringCase(other.name, entry.name);
      };
      const auto firstInSource = std::find_if(entries.begin(), entries.end(), sameName);
      ASSERT_EQ(group->first, static_cast<uint32_t>(firstInSource - entries.begin()));
      const auto named = [&](const Entry* other) { return sameName(*other); };
      const auto firstSorted = std::find_if(plain.begin(), plain.end(), named);
      ASSERT_EQ(group->sortedBegin, static_cast<uint32_t>(firstSorted - plain.begin()));
      ASSERT_EQ(group->sortedEnd - group->sortedBegin,
                static_cast<uint32_t>(std::count_if(plain.begin(), plain.end(), named)));
    }
  }
}

// Each entry's class-and-prefix pair is the entry's own, every pair once, whether the
// list has a few pairs (found by a scan) or many (found through an index), in any order.
TEST(PublishedListClasses, EachEntryFindsItsOwnPairOnce) {
  for (const size_t distinct : {size_t{1}, size_t{3}, size_t{32}, size_t{33}, size_t{200}}) {
    SCOPED_TRACE(distinct);
    NameEntryList entries;
    for (size_t k = 0; k < 1000; ++k) {
      // Pairs come back in a scattered order; classes alike with other prefixes, and the
      // same texts in other cases, are other pairs.
      const size_t pair = (k * 7919) % distinct;
      entries.emplace_back("dev" + std::to_string(k), "Class" + std::to_string(pair / 2),
                           pair % 2 == 0 ? "pre" + std::to_string(pair) : "PRE" + std::to_string(pair));
    }
    const PublishedList<NameEntry> list(entries);
    const auto& pairs = list.ClassPairs();
    EXPECT_EQ(pairs.size(), distinct);
    for (size_t a = 0; a < pairs.size(); ++a) {
      for (size_t b = a + 1; b < pairs.size(); ++b) {
        EXPECT_FALSE(pairs[a].driverClass == pairs[b].driverClass &&
                     pairs[a].driverPrefix == pairs[b].driverPrefix)
            << "pairs " << a << " and " << b;
      }
    }
    for (const NameEntry& entry : list.Entries()) {
      const auto& pair = pairs.at(list.ClassPairOf(&entry));
      EXPECT_EQ(pair.driverClass, entry.driverClass) << entry.name;
      EXPECT_EQ(pair.driverPrefix, entry.driverPrefix) << entry.name;
    }
  }
}

}  // namespace
}  // namespace catalogue
