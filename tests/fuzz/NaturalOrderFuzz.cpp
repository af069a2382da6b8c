// NaturalCompare and NaturalNameLess on any two byte strings: the order must be a strict
// weak order's sign (antisymmetric, reflexive zero), zero exactly for names equal
// ignoring case, and the predicate must agree with the sign.
#include "catalogue/NameEntry.h"
#include "catalogue/NaturalOrder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Sign(int32_t value) { return (value > 0) - (value < 0); }

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s: \"%s\" vs \"%s\"\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two names are the bytes before and after the first NUL.
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t split = all.find('\0');
  const std::string a = all.substr(0, split);
  std::string b = split == std::string::npos ? std::string() : all.substr(split + 1);
  b = b.substr(0, b.find('\0'));

  const int ab = Sign(catalogue::NaturalCompare(a.c_str(), b.c_str()));
  const int ba = Sign(catalogue::NaturalCompare(b.c_str(), a.c_str()));
  if (ab != -ba) Fail("not antisymmetric", a, b);
  if (catalogue::NaturalCompare(a.c_str(), a.c_str()) != 0) Fail("not reflexive", a, a);
  if ((ab == 0) != catalogue::EqualIgnoringCase(a.data(), a.size(), b.data(), b.size())) {
    Fail("zero is not case-equal", a, b);
  }

  const catalogue::NameEntry left(a, "", ""), right(b, "", "");
  if (catalogue::NaturalNameLess(left, right) != (ab < 0)) Fail("predicate disagrees", a, b);
  const catalogue::ResourceEntry leftResource(a), rightResource(b);
  if (catalogue::NaturalNameLess(leftResource, rightResource) != (ab < 0)) {
    Fail("resource predicate disagrees", a, b);
  }
  return 0;
}
