#include "catalogue/NaturalOrder.h"

namespace catalogue {

namespace {

// A name is walked as a run of segments: a number (a digit run), or a text segment (a
// run of separators, then a run of text characters up to the next separator or digit).
// Both names are read in place and folded byte by byte, so a comparison makes no copy;
// the cursors are unsigned so that bytes 128 to 255 order after all ASCII text.
using Cursor = const unsigned char*;

bool IsSeparator(unsigned char c) { return c == '\r' || c == '\n' || c == '.' || c == '\\'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsStop(unsigned char c) { return IsSeparator(c) || IsDigit(c); }

// Only signs are returned, never differences of lengths or counts: a name may be longer
// than any 32-bit difference can say.
int32_t SignOf(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

// Both cursors stand on digits. Compares by value without conversion, so a run of any
// length is fine; at equal values the number with more leading zeros orders first and
// that decides at once. On equality both cursors are left past their runs.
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
  return SignOf(zerosA > zerosB, zerosA < zerosB);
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

template <typename Entry>
bool EntryNameLess(const Entry& left, const Entry& right) {
  return NaturalCompare(left.name.c_str(), right.name.c_str()) < 0;
}

}  // namespace

// Names equal ignoring case walk through equal segments to the end of both and give 0
// there; every other pair meets a differing segment or an end on one side first. So no
// separate equality pass is needed ahead of the walk.
int32_t NaturalCompare(const char* left, const char* right) {
  auto a = reinterpret_cast<Cursor>(left);
  auto b = reinterpret_cast<Cursor>(right);
  for (;;) {
    if (*a == '\0') return *b == '\0' ? 0 : -1;
    if (*b == '\0') return 1;
    const int32_t order =
        IsDigit(*a) && IsDigit(*b) ? CompareNumbers(a, b) : CompareTexts(a, b);
    if (order != 0) return order;
  }
}

bool NaturalNameLess(const NameEntry& left, const NameEntry& right) {
  return EntryNameLess(left, right);
}

bool NaturalNameLess(const ResourceEntry& left, const ResourceEntry& right) {
  return EntryNameLess(left, right);
}

}  // namespace catalogue
