// The display filter and type class as the host's control gives them, read once as a
// request reads them and applied to the two kinds of published list.
#include "catalogue/ControlFilter.h"
#include "catalogue/Filters.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using catalogue::NameEntry;
using catalogue::PublishedList;
using catalogue::ResourceEntry;

// Two logical names of one class with different prefixes, one of another class, and a
// modular device, which carries its prefix in both text fields.
const PublishedList<NameEntry>& Names() {
  static const PublishedList<NameEntry> names(
      {NameEntry("Dmm1", "IviDmm", "acme5"), NameEntry("Scope1", "IviScope", "zeta"),
       NameEntry("PXI1Slot2", "mod4", "mod4"), NameEntry("Dmm2", "IviDmm", "beta")});
  return names;
}

const PublishedList<ResourceEntry>& Resources() {
  static const PublishedList<ResourceEntry> resources(
      {ResourceEntry("GPIB0::1::INSTR"), ResourceEntry("TCPIP0::host::INSTR")});
  return resources;
}

// A list's rows as the filter hands them on, with rows and marks that start stale.
template <typename Entry>
struct Filtered {
  catalogue::NameRows rows = {catalogue::NameRow{"stale", 5, 0, 0}};
  std::vector<uint8_t> marks = {7};
  catalogue::SourceRows<Entry> source{nullptr, &rows, &marks};

  // The names shown, in natural order; every position of a row passed marked so.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const catalogue::RowReader<Entry> read(source);
    for (size_t k = 0; k < source.size(); ++k) {
      const catalogue::NameRow row = read.At(k);
      names.emplace_back(row.Name());
      EXPECT_TRUE(source.Passed(row.position)) << row.Name();
    }
    return names;
  }
};

// Both lists filtered as `filter` says, against the names each should show.
void ExpectShown(const catalogue::ControlFilter& filter, const std::vector<std::string>& names,
                 const std::vector<std::string>& resources) {
  // Whatever the rows and marks held before is replaced.
  Filtered<NameEntry> nameRows;
  Filtered<ResourceEntry> resourceRows;
  EXPECT_EQ(catalogue::FilterNameEntries(Names(), filter, &nameRows.source), 0);
  EXPECT_EQ(catalogue::FilterResourceEntries(Resources(), filter, &resourceRows.source), 0);
  EXPECT_EQ(nameRows.Names(), names);
  EXPECT_EQ(resourceRows.Names(), resources);
}

const std::vector<std::string> kAllNames = {"Dmm1", "Dmm2", "PXI1Slot2", "Scope1"};
const std::vector<std::string> kAllResources = {"GPIB0::1::INSTR", "TCPIP0::host::INSTR"};

TEST(FilterTest, DisplayFilterAndTypeClass) {
  struct Row {
    const char* label;
    std::optional<uint32_t> displayFilter;
    std::optional<std::string> typeClass;
    std::vector<std::string> names;
    std::vector<std::string> resources;
    // The host answers the display filter as absent but leaves this in the value.
    std::optional<uint32_t> leftByAbsentRead = std::nullopt;
  };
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
      {"class", 0x3000, "ividmm", {"Dmm1", "Dmm2"}, kAllResources},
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
    if (row.leftByAbsentRead) {
      standin::SetAbsentNumber(attributes, "displayFilter", *row.leftByAbsentRead);
    }
    catalogue::ControlFilter filter;
    EXPECT_EQ(catalogue::ReadControlFilter(attributes, &filter), 0);
    ExpectShown(filter, row.names, row.resources);
    filter = {};
    EXPECT_TRUE(standin::LiveHandles().empty()) << "type-class text not released";
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

// One read of each key, the type class only when the names are shown.
TEST(FilterTest, ReadsTheControlsKeysOnce) {
  struct Row {
    uint32_t displayFilter;
    size_t typeClassReads;
  };
  for (const Row& row : {Row{0x3000, 1}, Row{0x2000, 0}}) {
    SCOPED_TRACE(row.displayFilter);
    standin::Reset();
    const hostbind::VariantRef attributes =
        standin::MakeControlAttributes(row.displayFilter, "IviDmm");
    catalogue::ControlFilter filter;
    ASSERT_EQ(catalogue::ReadControlFilter(attributes, &filter), 0);

    const auto numberReads = standin::CallsTo("KdVariantPStrGetUI32Attr");
    ASSERT_EQ(numberReads.size(), 1u);
    EXPECT_EQ(numberReads[0].keys.at(0).pstr,
              (std::vector<unsigned char>{13, 'd', 'i', 's', 'p', 'l', 'a', 'y', 'F', 'i', 'l',
                                          't', 'e', 'r'}));
    const auto textReads = standin::CallsTo("KdVariantPStrGetStringAttr");
    ASSERT_EQ(textReads.size(), row.typeClassReads);
    if (row.typeClassReads > 0) {
      EXPECT_EQ(textReads[0].keys.at(0).pstr,
                (std::vector<unsigned char>{9, 't', 'y', 'p', 'e', 'C', 'l', 'a', 's', 's'}));
    }
    filter = {};
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

// A failed display-filter read shows nothing; a failed type-class read narrows nothing.
// Either way the host's status comes back from the read.
TEST(FilterTest, FailingReads) {
  struct Row {
    const char* label;
    const char* failing;
    std::vector<std::string> names;
    std::vector<std::string> resources;
  };
  const std::vector<Row> rows = {
      {"display filter", "KdVariantPStrGetUI32Attr", {}, {}},
      {"type class", "KdVariantPStrGetStringAttr", kAllNames, kAllResources},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    standin::Reset();
    const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, "IviDmm");
    standin::FailCall(row.failing, 5);
    catalogue::ControlFilter filter;
    EXPECT_EQ(catalogue::ReadControlFilter(attributes, &filter), 5);
    ExpectShown(filter, row.names, row.resources);
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

}  // namespace
