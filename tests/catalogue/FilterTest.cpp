// The display filter and type class as the host's control gives them, applied to the
// two kinds of entry list.
#include "catalogue/Filters.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::NameEntryList;
using catalogue::ResourceEntry;
using catalogue::ResourceEntryList;

// Two logical names of one class with different prefixes, one of another class, and a
// modular device, which carries its prefix in both text fields.
NameEntryList Names() {
  // The two IviDmm entries stand first and last, so a filter on that class has to skip the two
  // between them and still return Dmm1 before Dmm2.
  return {NameEntry("Dmm1", 0, "IviDmm", "acme5"), NameEntry("Scope1", 0, "IviScope", "zeta"),
          NameEntry("PXI1Slot2", 0, "mod4", "mod4"), NameEntry("Dmm2", 0, "IviDmm", "beta")};
}

ResourceEntryList Resources() {
  return {ResourceEntry("GPIB0::1::INSTR", 0), ResourceEntry("TCPIP0::host::INSTR", 1)};
}

// Keeps the order of the list, so comparing the result also catches a filter that reorders
// entries. One template serves both lists because both kinds of entry have a name member.
template <typename List>
std::vector<std::string> NamesOf(const List& list) {
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry.name);
  return names;
}

// These must repeat the names and the order of Names() and Resources(); an entry changed there
// needs the same change here.
const std::vector<std::string> kAllNames = {"Dmm1", "Scope1", "PXI1Slot2", "Dmm2"};
const std::vector<std::string> kAllResources = {"GPIB0::1::INSTR", "TCPIP0::host::INSTR"};

TEST(FilterTest, DisplayFilterAndTypeClass) {
  struct Row {
    const char* label;
    // nullopt makes the attribute absent, which lets neither list through. When it is present, bit
    // 0x1000 admits the names and bit 0x2000 the resources, so 0x3000 admits both.
    std::optional<uint32_t> displayFilter;
    // An absent and an empty type class both leave the names unnarrowed.
    std::optional<std::string> typeClass;
    std::vector<std::string> names;
    std::vector<std::string> resources;
    // The host answers the display filter as absent but leaves this in the value.
    std::optional<uint32_t> leftByAbsentRead = std::nullopt;
  };
  // 0xCFFF is 0xFFFF without the bits 0x1000 and 0x2000, so both results are empty although
  // fourteen other bits are set. "Ivi" admits even PXI1Slot2, whose class and prefix are mod4, so
  // it is not matched as the beginning of a class. With a trailing blank it loses that meaning
  // and, compared as a whole class or prefix, matches nothing.
  const std::vector<Row> rows = {
      {"names only", 0x1000, std::nullopt, kAllNames, {}},
      {"resources only, class ignored", 0x2000, "IviDmm", {}, kAllResources},
      {"both", 0x3000, std::nullopt, kAllNames, kAllResources},
      {"no display filter", std::nullopt, "IviDmm", {}, {}},
      {"other bits only", 0xCFFF, std::nullopt, {}, {}},
      {"empty class", 0x1000, "", kAllNames, {}},
      {"Ivi", 0x1000, "Ivi", kAllNames, {}},
      {"IVI", 0x3000, "IVI", kAllNames, kAllResources},
      {"ivi", 0x1000, "ivi", kAllNames, {}},
      {"Ivi with a blank", 0x1000, "Ivi ", {}, {}},
      {"class, source order kept", 0x3000, "ividmm", {"Dmm1", "Dmm2"}, kAllResources},
      {"prefix", 0x1000, "ACME5", {"Dmm1"}, {}},
      {"part of a prefix", 0x1000, "acme", {}, {}},
      {"part of a class", 0x1000, "Dmm", {}, {}},
      {"modular device's prefix", 0x1000, "MOD4", {"PXI1Slot2"}, {}},
      {"absent, but a value left behind", std::nullopt, std::nullopt, {}, {}, 0x3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::Reset();
    const hostbind::VariantRef attributes =
        standin::MakeControlAttributes(row.displayFilter, row.typeClass);
    // In the last row a filter that used the leftover 0x3000 without heeding the absent status
    // would let both lists through, where both must come back empty.
    if (row.leftByAbsentRead) {
      standin::SetAbsentNumber(attributes, "displayFilter", *row.leftByAbsentRead);
    }
    // Whatever the results held before is replaced.
    NameEntryList names = {catalogue_test::SessionEntry("stale")};
    // In rows that expect an empty list, a filter that returned early without clearing its result
    // would leave this entry behind.
    ResourceEntryList resources = {ResourceEntry("stale", 0)};

    // The status is 0 in every row: an absent display filter or a class that matches nothing gives
    // an empty result, not an error.
    EXPECT_EQ(catalogue::FilterNameEntries(Names(), &names, attributes), 0);
    EXPECT_EQ(catalogue::FilterResourceEntries(Resources(), &resources, attributes), 0);

    EXPECT_EQ(NamesOf(names), row.names);
    EXPECT_EQ(NamesOf(resources), row.resources);
    EXPECT_TRUE(standin::LiveHandles().empty()) << "type-class text not released";
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

TEST(FilterTest, ReadsTheControlsKeys) {
  standin::Reset();
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, "IviDmm");
  NameEntryList names;
  // Only the name filter runs here, so one number read and one text read are expected in all.
  ASSERT_EQ(catalogue::FilterNameEntries(Names(), &names, attributes), 0);

  const auto numberReads = standin::CallsTo("KdVariantPStrGetUI32Attr");
  ASSERT_EQ(numberReads.size(), 1u);
  // Keys reach the host as Pascal strings, with a length byte before the characters: displayFilter
  // has 13 of them and typeClass 9.
  EXPECT_EQ(numberReads[0].keys.at(0).pstr,
            (std::vector<unsigned char>{13, 'd', 'i', 's', 'p', 'l', 'a', 'y', 'F', 'i', 'l',
                                        't', 'e', 'r'}));
  const auto textReads = standin::CallsTo("KdVariantPStrGetStringAttr");
  ASSERT_EQ(textReads.size(), 1u);
  EXPECT_EQ(textReads[0].keys.at(0).pstr,
            (std::vector<unsigned char>{9, 't', 'y', 'p', 'e', 'C', 'l', 'a', 's', 's'}));
  EXPECT_EQ(standin::FaultReport(), "");
}

// A failed display-filter read leaves the result alone; a failed type-class read
// narrows nothing. Either way the host's status comes back.
TEST(FilterTest, FailingReads) {
  struct Row {
    const char* label;
    const char* failing;
    int32_t resourceStatus;  // the resource filter reads no type class
    std::vector<std::string> names;
    std::vector<std::string> resources;
  };
  // In the first row both filters return 5 and keep "stale". In the second the name filter also
  // returns 5, yet delivers all four names, where a successful read of IviDmm would have left two.
  const std::vector<Row> rows = {
      {"display filter", "KdVariantPStrGetUI32Attr", 5, {"stale"}, {"stale"}},
      {"type class", "KdVariantPStrGetStringAttr", 0, kAllNames, kAllResources},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::Reset();
    const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, "IviDmm");
    standin::FailCall(row.failing, 5);
    NameEntryList names = {catalogue_test::SessionEntry("stale")};
    ResourceEntryList resources = {ResourceEntry("stale", 0)};

    EXPECT_EQ(catalogue::FilterNameEntries(Names(), &names, attributes), 5);
    EXPECT_EQ(catalogue::FilterResourceEntries(Resources(), &resources, attributes),
              row.resourceStatus);

    EXPECT_EQ(NamesOf(names), row.names);
    EXPECT_EQ(NamesOf(resources), row.resources);
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

}  // namespace
