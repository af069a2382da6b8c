#include "catalogue/NaturalOrder.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace catalogue {

namespace {

// A name is walked as a run of segments: a number (a digit run), or a text segment (a
// run of separators, then a run of text characters up to the next separator or digit).
// Both names are read in place and folded byte by byte, so a comparison makes no copy;
// the cursors are unsigned so that bytes 128 to 255 order after all ASCII text.
using Cursor = const unsigned char*;

// The class of every byte in one table, as the walk asks for classes of several bytes
// at each step.
enum : uint8_t { kText = 0, kSeparator = 1, kDigit = 2 };
constexpr struct ClassTable {
  uint8_t of[256] = {};
  constexpr ClassTable() {
    for (const unsigned char c : {'\r', '\n', '.', '\\'}) of[c] = kSeparator;
    for (unsigned char c = '0'; c <= '9'; ++c) of[c] = kDigit;
  }
} kClasses;

bool IsSeparator(unsigned char c) { return kClasses.of[c] == kSeparator; }
bool IsDigit(unsigned char c) { return kClasses.of[c] == kDigit; }
bool IsStop(unsigned char c) { return kClasses.of[c] != kText; }

// Only signs are returned, never differences of lengths or counts: a name may be longer
// than any 32-bit difference can say.
int32_t SignOf(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

// The leading-zero rule, decided here alone: of two numbers of equal value, the one with
// more leading zeros orders first (Dev007, Dev07, Dev7). CompareNumbers asks it; every
// fast path below leaves numbers whose zeros could decide to CompareNumbers, and the key
// writes a number's zeros in the order it gives.
constexpr bool kMoreZerosFirst = true;
int32_t OrderOfLeadingZeros(size_t zerosA, size_t zerosB) {
  const int32_t fewerFirst = SignOf(zerosA < zerosB, zerosA > zerosB);
  return kMoreZerosFirst ? -fewerFirst : fewerFirst;
}

// Both cursors stand on digits. Compares by value without conversion, so a run of any
// length is fine; at equal values the leading zeros decide at once
// (OrderOfLeadingZeros). On equality both cursors are left past their runs.
int32_t CompareNumbers(Cursor& a, Cursor& b) {
  size_t zerosA = 0;
  size_t zerosB = 0;
  for (; *a == '0'; ++a) ++zerosA;
  for (; *b == '0'; ++b) ++zerosB;

  // One pass over both significant runs: the longer run is the larger number; at equal
  // lengths the first differing digit decides.
  int32_t firstDifference = 0;
  for (;; ++a, ++b) {
    const bool digitA = IsDigit(*a);
    const bool digitB = IsDigit(*b);
    if (digitA != digitB) return digitA ? 1 : -1;
    if (!digitA) break;
    if (firstDifference == 0) firstDifference = SignOf(*a < *b, *a > *b);
  }
  if (firstDifference != 0) return firstDifference;
  return OrderOfLeadingZeros(zerosA, zerosB);
}

// The end of the text segment that starts at `start`: past its separator run, then up to
// the next stop character or the end of the name.
Cursor TextSegmentEnd(Cursor start, Cursor& textStart) {
  Cursor p = start;
  while (IsSeparator(*p)) ++p;
  textStart = p;
  while (*p != '\0' && !IsStop(*p)) ++p;
  return p;
}

// Neither cursor is at the end and they do not both stand on digits. A segment with a
// separator run orders before one without; otherwise the two segments compare folded,
// separator runs included, the shorter first when one is a prefix of the other. A digit
// on one side meets an empty segment there, which makes separator < digit < text. On
// equality both cursors are left past their segments.
int32_t CompareTexts(Cursor& a, Cursor& b) {
  Cursor textA = nullptr;
  Cursor textB = nullptr;
  const Cursor endA = TextSegmentEnd(a, textA);
  const Cursor endB = TextSegmentEnd(b, textB);
  const bool separatorsA = textA != a;
  const bool separatorsB = textB != b;
  if (separatorsA != separatorsB) return separatorsA ? -1 : 1;

  for (; a != endA && b != endB; ++a, ++b) {
    const unsigned char foldedA = FoldCase(*a);
    const unsigned char foldedB = FoldCase(*b);
    if (foldedA != foldedB) return SignOf(foldedA < foldedB, foldedA > foldedB);
  }
  return SignOf(a == endA && b != endB, a != endA && b == endB);
}

// The segment walk from a position where both names start a segment, to the first
// segment that differs or to the end of either name.
int32_t Walk(Cursor a, Cursor b) {
  for (;;) {
    if (*a == '\0') return *b == '\0' ? 0 : -1;
    if (*b == '\0') return 1;
    const int32_t order =
        IsDigit(*a) && IsDigit(*b) ? CompareNumbers(a, b) : CompareTexts(a, b);
    if (order != 0) return order;
  }
}

Cursor DigitRunEnd(Cursor p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// Both names start a segment here and their first bytes differ once folded. Unless both
// are digits, the first bytes alone decide, as the walk would: an end first; a separator
// run before none; a digit (an empty text run) before a text character; otherwise the
// byte values.
int32_t DecideAtSegmentStart(Cursor a, Cursor b) {
  if (IsDigit(*a) && IsDigit(*b)) {
    // With no leading zero on either side the longer run is the larger number, and at
    // equal lengths the differing first digits decide; zeros are the walk's to weigh
    // (OrderOfLeadingZeros).
    if (*a == '0' || *b == '0') return Walk(a, b);
    const size_t lengthA = DigitRunEnd(a) - a;
    const size_t lengthB = DigitRunEnd(b) - b;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return *a < *b ? -1 : 1;
  }
  if (*a == '\0') return -1;
  if (*b == '\0') return 1;
  const bool separatorA = IsSeparator(*a);
  if (separatorA != IsSeparator(*b)) return separatorA ? -1 : 1;
  const bool digitA = IsDigit(*a);
  if (digitA != IsDigit(*b)) return digitA ? -1 : 1;
  return FoldCase(*a) < FoldCase(*b) ? -1 : 1;
}

// A segment of the walk starts at `position` (> 0) exactly when a digit run starts or
// ends there, or a separator follows a text character; this depends only on the byte
// before and the byte at the position.
bool StartsSegment(Cursor name, size_t position) {
  const uint8_t before = kClasses.of[name[position - 1]];
  const uint8_t at = kClasses.of[name[position]];
  return (before == kDigit) != (at == kDigit) || (at == kSeparator && before == kText);
}

// A number segment starts at `start` in both names and its digits are shared up to
// `common`, where the names differ. Once a significant digit is shared, both numbers
// have the same leading zeros, which then decide nothing (OrderOfLeadingZeros): the
// longer run is the larger number, and at equal lengths the digits at `common` decide;
// runs that both end there are equal numbers. Before that, the walk weighs the zeros.
int32_t DecideInSharedNumber(Cursor a, Cursor b, size_t start, size_t common) {
  size_t significant = start;
  while (significant < common && a[significant] == '0') ++significant;
  if (significant == common) return Walk(a + start, b + start);
  const Cursor endA = DigitRunEnd(a + common);
  const Cursor endB = DigitRunEnd(b + common);
  const size_t lengthA = endA - a;
  const size_t lengthB = endB - b;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  if (lengthA == common) return DecideAtSegmentStart(a + common, b + common);
  return a[common] < b[common] ? -1 : 1;
}

// Whether a text segment that has run up to `c` goes on over it: a text character
// always, a separator only while the segment is still in its separator run.
bool ContinuesText(unsigned char c, bool inSeparatorRun) {
  return c != '\0' && (!IsStop(c) || (inSeparatorRun && IsSeparator(c)));
}

// The names are equal ignoring case over their first `common` bytes and differ at
// `common`, where one may end.
int32_t DecideAfterCommonBeginning(Cursor a, Cursor b, size_t common) {
  if (common == 0) return DecideAtSegmentStart(a, b);

  // Only starts before `common` are shared: one at `common` itself depends on the bytes
  // where the names differ.
  size_t start = common - 1;
  while (start > 0 && !StartsSegment(a, start)) --start;
  if (IsDigit(a[start])) return DecideInSharedNumber(a, b, start, common);

  // A shared text segment, from `start` up to the difference at least.
  const bool inSeparatorRun = IsSeparator(a[common - 1]);
  const bool goesOnA = ContinuesText(a[common], inSeparatorRun);
  const bool goesOnB = ContinuesText(b[common], inSeparatorRun);
  if (goesOnA && goesOnB) return FoldCase(a[common]) < FoldCase(b[common]) ? -1 : 1;
  // The segment that ends here is a prefix of the one that goes on, and orders first.
  if (goesOnA != goesOnB) return goesOnA ? 1 : -1;
  // Both segments end here, equal; the next ones start with the differing bytes.
  return DecideAtSegmentStart(a + common, b + common);
}

// The length of the longest common beginning, equal once folded, of two names of known
// lengths (each followed by a NUL). Equal bytes are the common case and need no
// folding, so they are skipped eight at a time.
size_t CommonBeginning(Cursor a, size_t lengthA, Cursor b, size_t lengthB) {
  const size_t limit = lengthA < lengthB ? lengthA : lengthB;
  size_t common = 0;
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (common + sizeof(uint64_t) <= limit) {
        uint64_t wordA = 0;
        uint64_t wordB = 0;
        std::memcpy(&wordA, a + common, sizeof wordA);
        std::memcpy(&wordB, b + common, sizeof wordB);
        if (wordA != wordB) {
          common += static_cast<size_t>(std::countr_zero(wordA ^ wordB)) / 8;
          break;
        }
        common += sizeof(uint64_t);
      }
    }
    while (common < limit && a[common] == b[common]) ++common;
    if (common == limit || FoldCase(a[common]) != FoldCase(b[common])) return common;
    ++common;
  }
}

// NaturalCompare's order with the prefix found by length: entry names hold no NUL byte,
// so this is exactly what NaturalCompare of the two names gives.
template <typename Entry>
bool EntryNameLess(const Entry& left, const Entry& right) {
  const auto a = reinterpret_cast<Cursor>(left.name.c_str());
  const auto b = reinterpret_cast<Cursor>(right.name.c_str());
  const size_t common = CommonBeginning(a, left.name.size(), b, right.name.size());
  if (common == left.name.size() && common == right.name.size()) return false;
  return DecideAfterCommonBeginning(a, b, common) < 0;
}

// The encoding that NaturalKeyOf packs follows the segment walk, so comparing two
// encodings byte by byte gives the walk's order:
//   end of the name             0x00 (before anything)
//   a segment with separators   0x01, then its bytes (before a number and before text)
//   a number                    0x02, the length of its significant digits, the digits
//                               two to a byte, then its leading zeros, counted
//                               downwards while more zeros order first
//                               (OrderOfLeadingZeros)
//   a text segment              its bytes
// A segment's bytes are folded; those under 0x04 are written as 0x03 and the byte, so
// every byte of a segment is above the three marks and a segment that ends orders before
// one that goes on. Counts of 255 and more are written as 0xFF (or, counted downwards,
// 0x00) for every 255, then the rest. Only the first 16 bytes are written; the bytes
// after an end stay 0, as an end is.
constexpr size_t kKeyBytes = 16;
enum : unsigned char { kEndMark = 0x00, kSeparatorMark = 0x01, kNumberMark = 0x02, kEscape = 0x03 };

// A segment byte as the key writes it, folded; 0 for a byte that ends a text run (a
// separator or a digit), which the walk handles itself.
constexpr struct TextCodeTable {
  unsigned char of[256] = {};
  constexpr TextCodeTable() {
    for (int c = 1; c < 256; ++c) {
      of[c] = kClasses.of[c] == kText ? FoldCase(static_cast<unsigned char>(c)) : 0;
    }
  }
} kTextCodes;

class KeyWriter {
 public:
  bool Full() const { return used_ == kKeyBytes; }
  void Put(unsigned char byte) {
    if (!Full()) bytes_[used_++] = byte;
  }
  // A text byte (its code, never 0): escaped when under the marks.
  void PutText(unsigned char code) {
    if (code <= kEscape) Put(kEscape);
    Put(code);
  }
  void PutCount(size_t count, bool downwards) {
    for (; count >= 0xFF && !Full(); count -= 0xFF) Put(downwards ? 0x00 : 0xFF);
    const auto rest = static_cast<unsigned char>(count);
    Put(downwards ? static_cast<unsigned char>(0xFF - rest) : rest);
  }
  NaturalKey Packed() const {
    NaturalKey key;
    for (size_t k = 0; k < 8; ++k) key.high = key.high << 8 | bytes_[k];
    for (size_t k = 8; k < kKeyBytes; ++k) key.low = key.low << 8 | bytes_[k];
    return key;
  }

 private:
  unsigned char bytes_[kKeyBytes] = {};
  size_t used_ = 0;
};

}  // namespace

NaturalKey NaturalKeyOf(const char* name, size_t size) {
  const auto* p = reinterpret_cast<Cursor>(name);
  const Cursor end = p + size;
  KeyWriter key;
  // The end of the name needs no mark: the bytes after it stay 0.
  while (p != end && !key.Full()) {
    const uint8_t kind = kClasses.of[*p];
    if (kind == kDigit) {
      size_t zeros = 0;
      for (; p != end && *p == '0'; ++p) ++zeros;
      Cursor digits = p;
      while (p != end && IsDigit(*p)) ++p;
      key.Put(kNumberMark);
      key.PutCount(static_cast<size_t>(p - digits), false);
      for (; digits < p && !key.Full(); digits += 2) {
        const int second = digits + 1 < p ? digits[1] - '0' : 0;
        key.Put(static_cast<unsigned char>((digits[0] - '0') * 10 + second));
      }
      key.PutCount(zeros, /*downwards=*/kMoreZerosFirst);
      continue;
    }
    if (kind == kSeparator) {
      // Separators are above the marks and fold to themselves.
      key.Put(kSeparatorMark);
      for (; p != end && IsSeparator(*p); ++p) key.Put(*p);
    }
    for (; p != end && !key.Full(); ++p) {
      const unsigned char code = kTextCodes.of[*p];
      if (code == 0) break;
      key.PutText(code);
    }
  }
  return key.Packed();
}

// Sorting compares mostly names that differ early or share a long beginning, so the walk
// is cut short. Over the longest common beginning (equal once folded) both names split
// into the same segments, each equal to its counterpart: only the segment in which the
// names first differ needs looking at, from its start, which both names share. A text
// segment is decided by the first differing bytes alone; a number needs its digit runs.
int32_t NaturalCompare(const char* left, const char* right) {
  const auto a = reinterpret_cast<Cursor>(left);
  const auto b = reinterpret_cast<Cursor>(right);
  size_t common = 0;
  for (;; ++common) {
    // Equal bytes are the common case and need no folding.
    if (a[common] == b[common]) {
      if (a[common] == '\0') return 0;
      continue;
    }
    if (FoldCase(a[common]) != FoldCase(b[common])) break;
  }
  return DecideAfterCommonBeginning(a, b, common);
}

bool NaturalNameLess(const NameEntry& left, const NameEntry& right) {
  return EntryNameLess(left, right);
}

bool NaturalNameLess(const ResourceEntry& left, const ResourceEntry& right) {
  return EntryNameLess(left, right);
}

}  // namespace catalogue
