// The control's type class: which entries it keeps, and why.
#include "catalogue/TypeClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

// The one type-class rule, as the filter and the inspector's explain both ask it.
TEST(MatchTypeClass, WholeClassOrPrefixIgnoringCaseAndIviForAll) {
  using enum TypeClassMatch;
  struct Row {
    const char* typeClass;
    const char* driverClass;
    const char* driverPrefix;
    TypeClassMatch match;
  };
  const std::vector<Row> rows = {
      {"", "IviDmm", "acme5", EveryClass},
      {"", "", "", EveryClass},
      {"Ivi", "IviDmm", "acme5", EveryClass},
      {"IVI", "", "", EveryClass},
      {"Ivi ", "IviDmm", "acme5", Neither},
      {"IviDmm", "", "", Neither},
      {"ividmm", "IviDmm", "acme5", ByClass},
      {"IVIDMM", "IviDmm", "IviDmm", ByClass},
      {"ACME5", "IviDmm", "acme5", ByPrefix},
      {"Dmm", "IviDmm", "acme5", Neither},
      {"acme", "IviDmm", "acme5", Neither},
      {"IviDmm5", "IviDmm", "acme5", Neither},
      {"IviD\xC9vice", "IviD\xE9vice", "acme5", Neither},
      {"ivid\xE9vice", "IviD\xE9vice", "acme5", ByClass},
      // A device carries its prefix in both fields.
      {"Acme5", "acme5", "acme5", ByClass},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.typeClass) + " / " + row.driverClass + " / " +
                 row.driverPrefix);
    EXPECT_EQ(MatchTypeClass(row.typeClass, row.driverClass, row.driverPrefix), row.match);
    EXPECT_EQ(TypeClassKeeps(row.typeClass, row.driverClass, row.driverPrefix),
              row.match != Neither);
    EXPECT_EQ(TypeClassNarrows(row.typeClass), row.match != EveryClass);
  }
}

}  // namespace
}  // namespace catalogue
