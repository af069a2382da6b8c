// The expected answer made as the request's rules read (filter, sort by source, mark or
// add, natural order, lay out), with hash maps of folded names for the look-ups, and the
// answer read back through the lean host.
#include "bench/LabAnswer.h"

#include "catalogue/NameEntry.h"
#include "catalogue/NaturalOrder.h"

#include <algorithm>
#include <unordered_map>

namespace bench {
namespace {

constexpr uint32_t kNamesShown = 0x1000;
constexpr uint32_t kVisaShown = 0x2000;
constexpr uint32_t kOpenGlyph = 1123;
constexpr uint32_t kSeparatorId = 0xFFFFFFFF;
constexpr uint32_t kClosingIds[] = {3, 2};

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(catalogue::FoldCase(static_cast<unsigned char>(c)));
  return folded;
}

// Every name of one source by its folded form, with what the request needs of it.
template <typename Value>
using ByName = std::unordered_map<std::string, Value>;

// One group of the answer: its rows, and where each is by folded name.
struct Group {
  struct Entry {
    std::string_view name;  // a view of a std::string, so its data ends with a NUL
    bool open = false;
  };
  std::vector<Entry> rows;
  ByName<size_t> at;

  void Add(std::string_view name, bool open) {
    at.emplace(Folded(name), rows.size());
    rows.push_back({name, open});
  }
  // Marks the row named like the session open, or adds the session.
  void Combine(std::string_view session) {
    const auto found = at.find(Folded(session));
    if (found != at.end()) {
      rows[found->second].open = true;
    } else {
      Add(session, true);
    }
  }
  size_t Open() const {
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(),
                                             [](const Entry& row) { return row.open; }));
  }
  void SortNaturally() {
    std::sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) {
      return catalogue::NaturalCompare(a.name.data(), b.name.data()) < 0;
    });
  }
};

// FNV-1a, a whole value at a time: a digest to tell answers apart, not to hash with.
uint64_t Fold(uint64_t digest, uint64_t value) { return (digest ^ value) * 1099511628211u; }

using standin::lean::Row;

uint64_t FoldRow(uint64_t digest, const Row& row) {
  digest = Fold(digest, (row.hasName ? 1u : 0u) | (row.hasGlyph ? 2u : 0u) | (row.hasId ? 4u : 0u));
  digest = Fold(digest, row.name.size());
  for (const char c : row.name) digest = Fold(digest, static_cast<unsigned char>(c));
  digest = Fold(digest, row.glyph);
  return Fold(digest, row.id);
}

constexpr uint64_t kDigestStart = 14695981039346656037u;

// A value counts only with its attribute.
Row ReadAnswerRow(hostbind::HostHandle array, size_t row) {
  Row read = standin::lean::ReadRow(array, row);
  if (!read.hasName) read.name = {};
  if (!read.hasGlyph) read.glyph = 0;
  if (!read.hasId) read.id = 0;
  return read;
}

bool SameRow(const Row& a, const Row& b) {
  return a.hasName == b.hasName && a.name == b.name && a.hasGlyph == b.hasGlyph &&
         a.glyph == b.glyph && a.hasId == b.hasId && a.id == b.id;
}

Row NameRow(std::string_view name, bool open) {
  Row row;
  row.hasName = true;
  row.name = name;
  row.hasGlyph = open;
  row.glyph = open ? kOpenGlyph : 0;
  return row;
}

Row IdRow(uint32_t id) {
  Row row;
  row.hasId = true;
  row.id = id;
  return row;
}

std::string Thousands(size_t n) {
  std::string text = std::to_string(n);
  for (size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, ",");
  return text;
}

std::string Describe(const Row& row) {
  if (row.hasId && !row.hasName) return "id " + std::to_string(static_cast<int32_t>(row.id));
  std::string text = "\"" + std::string(row.name) + "\"";
  if (row.hasGlyph) text += " open";
  if (row.hasId) text += " with id " + std::to_string(static_cast<int32_t>(row.id));
  return text;
}

}  // namespace

ExpectedAnswer ExpectAnswer(const Lab& lab, const std::vector<standin::Session>& sessions,
                            uint32_t displayFilter) {
  const bool names = (displayFilter & kNamesShown) != 0;
  const bool visa = (displayFilter & kVisaShown) != 0;
  // The driver of each logical name and device; the VISA names by name alone.
  ByName<uint8_t> logicalDrivers, deviceDrivers;
  ByName<bool> visaNames;
  for (size_t k = 0; k < lab.logicalNames.size(); ++k) {
    logicalDrivers.emplace(Folded(lab.logicalNames[k]), lab.LogicalDriver(k));
  }
  for (const LabDevice& device : lab.devices) {
    deviceDrivers.emplace(Folded(device.name), device.driver);
  }
  for (const std::string& name : lab.visaNames) visaNames.emplace(Folded(name), true);

  Group nameGroup, visaGroup;
  if (names) {
    for (size_t k = 0; k < lab.logicalNames.size(); ++k) {
      if (lab.Shows(lab.LogicalDriver(k))) nameGroup.Add(lab.logicalNames[k], false);
    }
    for (const LabDevice& device : lab.devices) {
      if (lab.Shows(device.driver)) nameGroup.Add(device.name, false);
    }
  }
  if (visa) {
    for (const std::string& name : lab.visaNames) visaGroup.Add(name, false);
  }
  // Sorted by source: the first that holds the base name; a session on a name of no
  // source is shown whatever the filters.
  for (const standin::Session& session : sessions) {
    const std::string base = Folded(*session.baseName);
    const std::string_view name = *session.name;
    if (const auto logical = logicalDrivers.find(base); logical != logicalDrivers.end()) {
      if (names && lab.Shows(logical->second)) nameGroup.Combine(name);
    } else if (const auto device = deviceDrivers.find(base); device != deviceDrivers.end()) {
      if (names && lab.Shows(device->second)) nameGroup.Combine(name);
    } else if (visaNames.contains(base)) {
      if (visa) visaGroup.Combine(name);
    } else {
      nameGroup.Combine(name);
    }
  }
  nameGroup.SortNaturally();
  visaGroup.SortNaturally();

  ExpectedAnswer expected;
  for (const Group* group : {&nameGroup, &visaGroup}) {
    for (const Group::Entry& entry : group->rows) {
      expected.rows.push_back(NameRow(entry.name, entry.open));
    }
    if (!group->rows.empty()) expected.rows.push_back(IdRow(kSeparatorId));
  }
  for (const uint32_t id : kClosingIds) expected.rows.push_back(IdRow(id));
  uint64_t digest = Fold(kDigestStart, expected.rows.size());
  for (const Row& row : expected.rows) digest = FoldRow(digest, row);
  expected.digest = digest;
  expected.summary = Thousands(nameGroup.rows.size()) + " names, " +
                     Thousands(nameGroup.Open()) + " open; " +
                     Thousands(visaGroup.rows.size()) + " VISA names, " +
                     Thousands(visaGroup.Open()) + " open";
  return expected;
}

uint64_t AnswerDigest(hostbind::HostHandle array) {
  if (!array) return 0;
  const int32_t count = hostbind::NameArrayCount(array);
  if (count < 0) return 0;
  uint64_t digest = Fold(kDigestStart, static_cast<uint64_t>(count));
  for (size_t row = 0; row < static_cast<size_t>(count); ++row) {
    digest = FoldRow(digest, ReadAnswerRow(array, row));
  }
  return digest;
}

std::string AnswerDifference(hostbind::HostHandle array, const ExpectedAnswer& expected) {
  if (!array) return "no array";
  const int32_t count = hostbind::NameArrayCount(array);
  const size_t rows = count < 0 ? 0 : static_cast<size_t>(count);
  for (size_t row = 0; row < std::min(rows, expected.rows.size()); ++row) {
    const Row got = ReadAnswerRow(array, row);
    if (!SameRow(got, expected.rows[row])) {
      return "row " + Thousands(row) + " is " + Describe(got) + " where " +
             Describe(expected.rows[row]) + " belongs";
    }
  }
  if (rows != expected.rows.size()) {
    return Thousands(rows) + " rows where " + Thousands(expected.rows.size()) + " belong";
  }
  return {};
}

}  // namespace bench
