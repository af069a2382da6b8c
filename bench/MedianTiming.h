// Timing for the bench programs that run under Wine, where Google Benchmark is not at
// hand: each case runs several times, the cases taking turns so that a burst of load on
// the machine falls on all of them alike, and the median of each is reported.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct TimedCase {
  std::string name;
  // Runs once and returns the seconds of its timed part (set-up excluded).
  std::function<double()> run;
};

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median seconds of each case, in the order given.
inline std::vector<double> TimeInTurns(const std::vector<TimedCase>& cases, int repetitions) {
  std::vector<std::vector<double>> samples(cases.size());
  for (int round = 0; round < repetitions; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) samples[k].push_back(cases[k].run());
  }
  std::vector<double> medians;
  for (auto& caseSamples : samples) medians.push_back(Median(caseSamples));
  return medians;
}

// Seconds taken by `work`.
template <typename Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
