// NaturalNameLess finds the common beginning of two names by their lengths, eight bytes
// at a time, and NaturalCompare byte by byte up to a NUL; both must give one order.
#include "catalogue/NaturalOrder.h"

#include "tests/catalogue/RandomNames.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogue {
namespace {

TEST(NaturalNameLess, OrdersEntriesAsNaturalCompareOrdersTheirNames) {
  test::RandomNames random(31337);
  for (int round = 0; round < 20000; ++round) {
    // Long names that share long beginnings, so that differences fall inside, at the
    // edges of and after whole eight-byte words.
    const std::string a = random.Name(40);
    const std::string b = random.Near(a, 40);
    const int32_t order = NaturalCompare(a.c_str(), b.c_str());
    const NameEntry left(a, "", "");
    const NameEntry right(b, "", "");
    const ResourceEntry leftResource(a);
    const ResourceEntry rightResource(b);
    SCOPED_TRACE("'" + a + "' and '" + b + "'");
    ASSERT_EQ(NaturalNameLess(left, right), order < 0);
    ASSERT_EQ(NaturalNameLess(right, left), order > 0);
    ASSERT_EQ(NaturalNameLess(leftResource, rightResource), order < 0);
    ASSERT_EQ(NaturalNameLess(rightResource, leftResource), order > 0);
  }
}

}  // namespace
}  // namespace catalogue
