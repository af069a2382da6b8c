#include "catalogue/NaturalOrder.h"

#include "tests/catalogue/RandomNames.h"
#include "tests/support/CatalogueSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace catalogue {
namespace {

int Sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int NaturalSign(const std::string& a, const std::string& b) {
  return Sign(NaturalCompare(a.c_str(), b.c_str()));
}

// Shows a name with its control and high bytes spelled out, for failure messages.
std::string Shown(const std::string& name) {
  std::string shown = "\"";
  for (const unsigned char c : name) {
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown + "\"";
}

std::string Shown(const std::string& a, const std::string& b) {
  return Shown(a) + " vs " + Shown(b);
}

struct OrderCase {
  std::string a;
  std::string b;
  int expected;  // sign of NaturalCompare(a, b)
};

TEST(NaturalCompare, OrdersNamesAsAPersonReadsThem) {
  const std::string nines(20, '9');
  const std::string longRun(40, '5');
  const std::string longName(100000, 'q');
  const std::vector<OrderCase> cases = {
      // Digit runs count by value.
      {"dev2", "Dev10", -1},
      {"COM1", "COM2", -1},
      {"COM2", "COM10", -1},
      {"COM1", "COM10", -1},
      {"GPIB0::2::INSTR", "GPIB0::10::INSTR", -1},
      // No conversion to integers: runs longer than any integer type.
      {"a" + nines, "a1" + std::string(20, '0'), -1},
      {"n" + longRun + "4", "n" + longRun + "5", -1},
      // Fewer leading zeros after more, decided at the number.
      {"dev001", "dev01", -1},
      {"dev01", "dev1", -1},
      {"dev1", "dev2", -1},
      {"dev00", "dev0", -1},
      {"a01b", "a1a", -1},
      // Case does not count, and only 'A' to 'Z' fold.
      {"Dev1", "DEV1", 0},
      {"", "", 0},
      {longName + "X", longName + "x", 0},
      {"_", "Z", -1},  // folded 'z' is above '_', unfolded 'Z' below it
      {"[", "A", -1},
      {"a\xC9", "a\xE9", -1},
      // Shorter first; separator before digit before text.
      {"", "a", -1},
      {"", ".", -1},
      {"", "0", -1},
      {"", "\xE9", -1},
      {"a", "a0", -1},
      {longName, longName + "b", -1},
      {"x.1", "x1", -1},
      {"a1b", "ab", -1},
      {"ab1", "abc1", -1},
      {"\\", " ", -1},  // a separator run first, though backslash is the larger byte
      {"0", ":", -1},
      // Separator runs compare by byte once both names have one.
      {"a.b", "a\\b", -1},
      {"a..b", "a.b", -1},
      {"a\nb", "a\rb", -1},
      // Bytes 128 to 255 are text and compare unsigned, after all ASCII text.
      {"a~", "a\x80", -1},
      {"a\xFF", "ab", 1},
  };
  for (const OrderCase& row : cases) {
    SCOPED_TRACE(Shown(row.a, row.b));
    EXPECT_EQ(NaturalSign(row.a, row.b), row.expected);
    EXPECT_EQ(NaturalSign(row.b, row.a), -row.expected);
  }
}

// std::sort with a comparator that is not a strict weak ordering is undefined
// behaviour, so the order must be one: antisymmetric, 0 exactly for names equal ignoring
// case, and transitive for both "before" and "equivalent" over any three names.
TEST(NaturalCompare, IsAStrictWeakOrderingConsistentWithEqualityIgnoringCase) {
  test::RandomNames random(20240604);
  for (int round = 0; round < 20000; ++round) {
    std::string names[3];
    names[0] = random.Name(8);
    names[1] = random.Near(names[0], 8);
    names[2] = random.Near(random.Below(2) == 0 ? names[0] : names[1], 8);

    int sign[3][3];
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) sign[x][y] = NaturalSign(names[x], names[y]);
    }
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) {
        if (sign[x][y] != -sign[y][x] ||
            (sign[x][y] == 0) != catalogue_test::EqualIgnoringCase(names[x], names[y])) {
          FAIL() << "inconsistent pair " << Shown(names[x], names[y]) << ": " << sign[x][y]
                 << " and " << sign[y][x];
        }
        for (int z = 0; z < 3; ++z) {
          if (sign[x][y] > 0 || sign[y][z] > 0) continue;
          // x <= y <= z must give x <= z, and x < z when either step is strict.
          const bool strict = sign[x][y] < 0 || sign[y][z] < 0;
          if (strict ? sign[x][z] >= 0 : sign[x][z] != 0) {
            FAIL() << "intransitive " << Shown(names[x]) << ", " << Shown(names[y]) << ", "
                   << Shown(names[z]);
          }
        }
      }
    }
  }
}

// The order as defined step by step, on folded copies with positions; the comparison
// under test must give the same sign for every pair.
int DefinedOrder(const std::string& left, const std::string& right) {
  const auto fold = [](std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
  };
  const std::string A = fold(left);
  const std::string B = fold(right);
  if (A == B) return 0;
  const auto isSeparator = [](char c) { return std::strchr("\r\n.\\", c) != nullptr; };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto isStop = [&](char c) { return isSeparator(c) || isDigit(c); };
  const size_t lenA = A.size();
  const size_t lenB = B.size();
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    if (i == lenA) return j == lenB ? 0 : -1;
    if (j == lenB) return 1;
    if (isDigit(A[i]) && isDigit(B[j])) {
      int64_t zA = 0;
      int64_t zB = 0;
      for (; i < lenA && A[i] == '0'; ++i) ++zA;
      for (; j < lenB && B[j] == '0'; ++j) ++zB;
      const size_t sA = i;
      const size_t sB = j;
      while (i < lenA && isDigit(A[i])) ++i;
      while (j < lenB && isDigit(B[j])) ++j;
      if (i - sA != j - sB) return Sign(int64_t(i - sA) - int64_t(j - sB));
      if (const int c = std::memcmp(A.data() + sA, B.data() + sB, i - sA)) return Sign(c);
      if (zA != zB) return Sign(zB - zA);
      continue;
    }
    size_t tA = i;
    size_t tB = j;
    while (tA < lenA && isSeparator(A[tA])) ++tA;
    while (tB < lenB && isSeparator(B[tB])) ++tB;
    if ((tA == i) != (tB == j)) return tA != i ? -1 : 1;
    size_t uA = tA;
    size_t uB = tB;
    while (uA < lenA && !isStop(A[uA])) ++uA;
    while (uB < lenB && !isStop(B[uB])) ++uB;
    const size_t common = std::min(uA - i, uB - j);
    if (const int c = std::memcmp(A.data() + i, B.data() + j, common)) return Sign(c);
    if (uA - i != uB - j) return uA - i < uB - j ? -1 : 1;
    i = uA;
    j = uB;
  }
}

TEST(NaturalCompare, GivesTheSignOfTheStepByStepDefinition) {
  test::RandomNames random(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string a = random.Name(8);
    const std::string b = random.Near(a, 8);
    if (NaturalSign(a, b) != DefinedOrder(a, b)) {
      FAIL() << Shown(a, b) << ": " << NaturalSign(a, b) << ", defined "
             << DefinedOrder(a, b);
    }
  }
}

}  // namespace
}  // namespace catalogue
