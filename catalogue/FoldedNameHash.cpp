#include "catalogue/FoldedNameHash.h"

#include <cstdint>
#include <cstring>

namespace catalogue {
namespace {

constexpr uint64_t kBytes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Folds 'A' to 'Z' to 'a' to 'z' in all eight bytes at once, as FoldCase does byte by
// byte: a byte gets 0x20 added when it is at least 'A' and at most 'Z'; bytes of 128
// and above are left as they are.
uint64_t FoldWord(uint64_t word) {
  const uint64_t low = word & ~kHighBits;
  const uint64_t atLeastA = low + (0x80 - 'A') * kBytes;
  const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kBytes;
  const uint64_t upper = atLeastA & ~aboveZ & ~word & kHighBits;
  return word | (upper >> 2);
}

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash ^= word;
  hash *= 0x9E3779B97F4A7C15u;
  return hash ^ (hash >> 29);
}

}  // namespace

// Eight folded bytes at a time, each word mixed in by a multiply: names equal ignoring
// case hash alike, and instrument names that differ only in a digit or two spread well.
size_t FoldedNameHash::operator()(std::string_view name) const noexcept {
  uint64_t hash = 0x243F6A8885A308D3u ^ name.size();
  size_t k = 0;
  for (; k + 8 <= name.size(); k += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + k, 8);
    hash = Mix(hash, FoldWord(word));
  }
  if (k < name.size()) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + k, name.size() - k);
    hash = Mix(hash, FoldWord(word));
  }
  return static_cast<size_t>(hash);
}

}  // namespace catalogue
