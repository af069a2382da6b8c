// Random names for order tests, over a small alphabet that meets every rule of the
// natural order: letters in both cases, zero and other digits, the four separators,
// a text character below the separators (space), the colon and a byte above 127.
// A fixed seed makes every run see the same names.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace catalogue::test {

class RandomNames {
 public:
  explicit RandomNames(uint32_t seed) : engine_(seed) {}

  std::string Name(size_t maxLength) {
    std::string name;
    AppendTail(name, Below(maxLength + 1));
    return name;
  }

  // A number from 0 to bound - 1.
  size_t Below(size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(engine_);
  }

  // A name near `name`: a prefix of it with the case of letters flipped at random, then
  // either the rest of it (flipped the same way, so equal ignoring case) or a new tail.
  // Near names share prefixes, so comparisons reach deep into both.
  std::string Near(const std::string& name, size_t maxLength) {
    const bool sameIgnoringCase = Below(4) == 0;
    const size_t kept = sameIgnoringCase ? name.size() : Below(name.size() + 1);
    std::string near = name.substr(0, kept);
    for (char& c : near) {
      if (Below(2) == 0) c = FlipCase(c);
    }
    if (!sameIgnoringCase) AppendTail(near, Below(maxLength - kept + 1));
    return near;
  }

  // Fewer than `bound` names, each a new one or near one made before it, so that many
  // share beginnings or are equal ignoring case.
  std::vector<std::string> Pool(size_t bound, size_t maxLength) {
    std::vector<std::string> pool;
    for (size_t k = Below(bound); k > 0; --k) {
      pool.push_back(pool.empty() || Below(2) == 0 ? Name(maxLength)
                                                  : Near(pool[Below(pool.size())], maxLength));
    }
    return pool;
  }

 private:
  static constexpr char kAlphabet[] = {'a', 'A', 'b', 'B', '0', '1',  '9',
                                       '.', '\\', '\r', '\n', ':', ' ', '\xE9'};

  void AppendTail(std::string& name, size_t length) {
    for (size_t k = 0; k < length; ++k) name += kAlphabet[Below(sizeof kAlphabet)];
  }

  static char FlipCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
  }

  std::mt19937 engine_;
};

}  // namespace catalogue::test
