// The answer read back group by group, the lab's expectation made from its own rules
// (Lab::Shows), and the two compared as sorted lists. The names are compared as they
// are: each row is named like its catalogue entry, a session only marks it open.
#include "bench/LabAnswer.h"

#include "tools/host/LeanHost.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bench {
namespace {

struct Group {
  std::vector<std::string_view> names;
  size_t open = 0;
};

// The answer's named rows before its first identifier row (the names) and between the
// first and the second (the VISA names); identifier rows are separators and commands.
void ReadGroups(hostbind::HostHandle array, Group* names, Group* visa) {
  const int32_t count = hostbind::NameArrayCount(array);
  int separators = 0;
  for (int32_t row = 0; row < count && separators < 2; ++row) {
    const standin::lean::Row read =
        standin::lean::ReadRow(array, static_cast<size_t>(row));
    if (read.hasId) {
      ++separators;
      continue;
    }
    Group& group = separators == 0 ? *names : *visa;
    group.names.push_back(read.name);
    if (read.hasGlyph) ++group.open;
  }
}

void Expect(const Lab& lab, Group* names, Group* visa) {
  for (size_t k = 0; k < lab.logicalNames.size(); ++k) {
    if (lab.Shows(lab.LogicalDriver(k))) names->names.push_back(lab.logicalNames[k]);
  }
  for (const LabDevice& device : lab.devices) {
    if (lab.Shows(device.driver)) names->names.push_back(device.name);
  }
  visa->names.assign(lab.visaNames.begin(), lab.visaNames.end());
  const std::unordered_set<std::string_view> shownNames(names->names.begin(),
                                                         names->names.end());
  const std::unordered_set<std::string_view> visaNames(visa->names.begin(), visa->names.end());
  for (const standin::Session& session : lab.sessions) {
    if (shownNames.contains(*session.baseName)) ++names->open;
    if (visaNames.contains(*session.baseName)) ++visa->open;
  }
}

std::string Describe(const Group& group, const char* what) {
  std::string text = std::to_string(group.names.size());
  text.append(" ").append(what).append(", ");
  return text.append(std::to_string(group.open)).append(" open");
}

std::string Quoted(const std::vector<std::string_view>& names,
                   std::vector<std::string_view>::const_iterator at) {
  if (at == names.end()) return "nothing";
  std::string text = "\"";
  return text.append(*at).append("\"");
}

// "" when the groups agree, else the first difference.
std::string Difference(Group got, Group expected, const char* what) {
  std::sort(got.names.begin(), got.names.end());
  std::sort(expected.names.begin(), expected.names.end());
  std::string difference;
  if (got.names != expected.names) {
    const auto [gotAt, expectedAt] = std::mismatch(got.names.cbegin(), got.names.cend(),
                                                   expected.names.cbegin(), expected.names.cend());
    difference.append(what).append(" differ: shown ").append(Quoted(got.names, gotAt));
    difference.append(" where the lab has ").append(Quoted(expected.names, expectedAt));
  } else if (got.open != expected.open) {
    difference.append(what).append(": ").append(std::to_string(got.open));
    difference.append(" open, the lab's ").append(std::to_string(expected.open));
  }
  if (difference.empty()) return difference;
  return difference.append(" (lab: ").append(Describe(expected, what)).append(")");
}

}  // namespace

AnswerCheck CheckAnswer(hostbind::HostHandle array, const Lab& lab) {
  Group names, visa, expectedNames, expectedVisa;
  ReadGroups(array, &names, &visa);
  Expect(lab, &expectedNames, &expectedVisa);
  AnswerCheck check;
  std::unordered_set<std::string_view> devices;
  for (const LabDevice& device : lab.devices) devices.insert(device.name);
  const auto devicesShown = std::count_if(names.names.begin(), names.names.end(),
                                          [&](std::string_view name) { return devices.contains(name); });
  check.summary = Describe(names, "names");
  check.summary.append(" (").append(std::to_string(devicesShown)).append(" of them devices); ");
  check.summary.append(Describe(visa, "VISA names"));
  const std::string differences[] = {Difference(names, expectedNames, "names"),
                                     Difference(visa, expectedVisa, "VISA names")};
  check.matches = true;
  for (const std::string& difference : differences) {
    if (difference.empty()) continue;
    check.matches = false;
    check.summary.append("; ").append(difference);
  }
  return check;
}

}  // namespace bench
