#include "tests/catalogue/NameIndex.h"

#include "tests/catalogue/RandomNames.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogue {
namespace {

using catalogue_test::FindByName;
using catalogue_test::NameIndex;

// The index stands in for a search in list order, so on lists full of names equal
// ignoring case (and of names that only a wrong fold would join) it must find exactly
// what FindByName finds.
TEST(NameIndex, FindsTheEntryThatASearchInListOrderFindsFirst) {
  test::RandomNames random(1009);
  for (int round = 0; round < 50; ++round) {
    NameEntryList list;
    const size_t size = random.Below(40);
    for (size_t k = 0; k < size; ++k) {
      std::string name = list.empty() || random.Below(2) == 0
                             ? random.Name(6)
                             : random.Near(list[random.Below(list.size())].name, 6);
      list.emplace_back(std::move(name), "", "");
    }
    const NameIndex index(list);
    for (int probe = 0; probe < 40; ++probe) {
      const std::string name = list.empty() || random.Below(3) == 0
                                   ? random.Name(6)
                                   : random.Near(list[random.Below(list.size())].name, 6);
      SCOPED_TRACE("round " + std::to_string(round) + ", name '" + name + "'");
      const auto found = FindByName(list.cbegin(), list.cend(), name);
      const size_t expected =
          found == list.cend() ? NameIndex::kNone : static_cast<size_t>(found - list.cbegin());
      EXPECT_EQ(index.Find(name), expected);
    }
  }
}

TEST(NameIndex, KeepsTheEarliestPositionOfANameAndFoldsOnlyAToZ) {
  const ResourceEntryList list = {{"GPIB0::2::INSTR"}, {"caf\xC9"}, {"gpib0::2::instr"}};
  NameIndex index(list);
  EXPECT_EQ(index.Find("Gpib0::2::Instr"), 0u);
  EXPECT_EQ(index.Find("CAF\xC9"), 1u);
  EXPECT_EQ(index.Find("caf\xE9"), NameIndex::kNone) << "bytes above 127 are not folded";
  EXPECT_EQ(index.Find("@"), NameIndex::kNone);

  index.Add("Caf\xC9", 7);
  EXPECT_EQ(index.Find("caf\xC9"), 1u) << "an added name does not move an earlier one";
  index.Add("`", 8);
  EXPECT_EQ(index.Find("@"), NameIndex::kNone) << "'@' and '`' differ only in bit 0x20";
  EXPECT_EQ(index.Find("`"), 8u);
}

// The hash folds eight bytes at once: every byte value, at every place of a word and in
// a tail, must hash as its one-byte folding does.
TEST(FoldedNameHash, FoldsEveryByteAsFoldCaseDoes) {
  const FoldedNameHash hash;
  for (int value = 1; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const char folded = static_cast<char>(FoldCase(static_cast<unsigned char>(value)));
    for (size_t length : {size_t{1}, size_t{7}, size_t{8}, size_t{13}}) {
      for (size_t at = 0; at < length; ++at) {
        std::string name(length, 'q');
        std::string expected = name;
        name[at] = c;
        expected[at] = folded;
        EXPECT_EQ(hash(name), hash(expected)) << "byte " << value << " at " << at << " of " << length;
      }
    }
  }
  EXPECT_NE(hash("@"), hash("`"));
  EXPECT_NE(hash("caf\xC9"), hash("caf\xE9"));
  EXPECT_NE(hash("dev1"), hash("dev1\x01")) << "a longer name is another name";
}

}  // namespace
}  // namespace catalogue
