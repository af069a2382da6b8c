// The labs that the request benchmarks serve: E logical names, R VISA names and S open
// sessions, at three sizes a tenfold step apart, made deterministically so that every
// program and every run asks for the same list.
//
// The names are unique ignoring case, so that E and R are the entry counts a request
// sees. Half the sessions are open on logical names, half on VISA names, spread over the
// lists; each is named like its base name in another letter case, so that the merge
// classes it and the combining step marks that entry open instead of adding a row.
#pragma once

#include "bench/InstrumentNames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct LabSize {
  size_t logicalNames;
  size_t visaNames;
  size_t sessions;
  // More runs of the small sizes, whose few milliseconds a busy machine shifts most.
  int repetitions;
};

inline constexpr LabSize kLabSizes[] = {
    {1000, 1000, 100, 61}, {10000, 10000, 1000, 25}, {100000, 100000, 10000, 11}};

struct Lab {
  std::vector<std::string> logicalNames;
  std::vector<std::string> visaNames;
  // Session name, base name.
  std::vector<std::pair<std::string, std::string>> sessions;
};

inline std::vector<std::string> NumberedNames(size_t count, bool visa, uint32_t seed) {
  NameMaker maker(seed);
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    std::string stem = visa ? maker.VisaName() : maker.LogicalName();
    names.push_back(std::to_string(k) + "_" + stem);
  }
  return names;
}

// "61, 25 and 11": the runs of each size, for the programs' headings.
inline std::string RepetitionsText() {
  std::string text;
  for (size_t k = 0; k < std::size(kLabSizes); ++k) {
    if (k > 0) text += k + 1 == std::size(kLabSizes) ? " and " : ", ";
    text += std::to_string(kLabSizes[k].repetitions);
  }
  return text;
}

inline Lab MakeLab(const LabSize& size) {
  Lab lab{NumberedNames(size.logicalNames, false, 11), NumberedNames(size.visaNames, true, 12),
          {}};
  lab.sessions.reserve(size.sessions);
  for (size_t k = 0; k < size.sessions; ++k) {
    const std::vector<std::string>& source = k % 2 == 0 ? lab.logicalNames : lab.visaNames;
    // Far apart in list order, so that a search in that order would walk far for most.
    const std::string& base = source[(k / 2 * 7919) % source.size()];
    std::string name = base;
    for (char& c : name) c = FlipCase(c);
    lab.sessions.emplace_back(std::move(name), base);
  }
  return lab;
}

}  // namespace bench
