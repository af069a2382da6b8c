/*
 * Checks the comparison of names ignoring case and the search for a name through a range of
 * entries. The comparison runs over a table of pairs, then with explicit lengths. The search is
 * resumed one past each hit until it returns the end of its range, over name and resource entries,
 * through const and non-const iterators.
 */
#include "catalogue/NameEntry.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

using catalogue_test::FindByName;

struct EqualityCase {
  std::string left;
  std::string right;
  bool equal;
};

TEST(EqualIgnoringCase, FoldsOnlyTheLettersAToZ) {
  // "@" is 0x40 and "`" is 0x60, the same distance as "A" (0x41) and "a" (0x61), so the fold has
  // to check the letter range first. 0xC9 and 0xE9 are also 0x20 apart.
  const std::vector<EqualityCase> cases = {
      {"", "", true},
      {"Dev1", "dEV1", true},
      {"GPIB0::2::INSTR", "gpib0::2::instr", true},
      {"dev1", "dev1 ", false},
      {"dev1", "dev", false},
      // Neighbours of the letters that a fold by bit 0x20 would wrongly join.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Bytes above 127 compare by value: an accented capital is not its small letter.
      {"\xC9", "\xE9", false},
      {"caf\xE9", "CAF\xE9", true},
  };
  for (const EqualityCase& row : cases) {
    SCOPED_TRACE(row.left + " | " + row.right);
    EXPECT_EQ(catalogue_test::EqualIgnoringCase(row.left, row.right), row.equal);
    // The swapped call would expose a fold applied to one side only.
    EXPECT_EQ(catalogue_test::EqualIgnoringCase(row.right, row.left), row.equal);
  }
  // The counted form reads exactly the given lengths.
  EXPECT_TRUE(EqualIgnoringCase("localhostX", 9, "LOCALHOST", 9));
  EXPECT_FALSE(EqualIgnoringCase("local", 5, "LOCALHOST", 9));
}

TEST(FindByName, FindsEveryEntryOfANameInListOrder) {
  // A search for "Dev1" must hit positions 0 and 3 and pass over "Dev10" and "dev", which share
  // only a beginning with it.
  NameEntryList names = {{"dev1", "IviDmm", "acme5"},
                         {"Dev10", "IviDmm", "acme5"},
                         {"dev", "IviDmm", "acme5"},
                         {"DEV1", "IviScope", "acme7"}};
  auto first = FindByName(names.begin(), names.end(), "Dev1");
  ASSERT_EQ(first, names.begin());
  auto second = FindByName(first + 1, names.end(), "Dev1");
  ASSERT_EQ(second, names.begin() + 3);
  EXPECT_EQ(FindByName(second + 1, names.end(), "Dev1"), names.end());

  const NameEntryList& constNames = names;
  EXPECT_EQ(FindByName(constNames.begin(), constNames.end(), "DEV"), constNames.begin() + 2);
  EXPECT_EQ(FindByName(constNames.begin(), constNames.end(), "de"), constNames.end());
  // The range is empty, so its end comes back although the entry standing there does match.
  EXPECT_EQ(FindByName(constNames.begin(), constNames.begin(), "dev1"), constNames.begin());

  ResourceEntryList resources = {{"GPIB0::2::INSTR"}, {"gpib0::2::instr"}};
  const ResourceEntryList& constResources = resources;
  EXPECT_EQ(FindByName(resources.begin(), resources.end(), "Gpib0::2::Instr"),
            resources.begin());
  // Starting at the second of two equal names finds that one, not the earlier entry.
  EXPECT_EQ(FindByName(resources.begin() + 1, resources.end(), "GPIB0::2::INSTR"),
            resources.begin() + 1);
  EXPECT_EQ(FindByName(constResources.begin(), constResources.end(), "GPIB0::2"),
            constResources.end());
  EXPECT_EQ(FindByName(resources.end(), resources.end(), "GPIB0::2::INSTR"), resources.end());

  const ResourceEntryList none;
  EXPECT_EQ(FindByName(none.begin(), none.end(), ""), none.end());
}

}  // namespace
}  // namespace catalogue
