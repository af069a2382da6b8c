// Sorting a name list calls the comparison O(n log n) times per request, so neither the
// comparison nor the sort may touch the heap. This program counts every allocation made
// through the global operator new.
#include "catalogue/NaturalOrder.h"

#include "tests/catalogue/RandomNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Relaxed: only this test's own thread reads the count, around code it runs itself.
constinit std::atomic<size_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace catalogue {
namespace {

size_t Allocations() { return allocations.load(std::memory_order_relaxed); }

TEST(NaturalNameLess, SortsALargeListWithoutAllocating) {
  // Up to 40 bytes, so that many names live on the heap and not in the string itself.
  const size_t beforeBuild = Allocations();
  test::RandomNames random(99);
  NameEntryList names;
  ResourceEntryList resources;
  for (int k = 0; k < 20000; ++k) {
    std::string name = random.Name(40);
    names.emplace_back(name, "IviDmm", "acme5");
    resources.emplace_back(std::move(name));
  }
  NameEntryList sortedNames = names;
  ASSERT_GT(Allocations(), beforeBuild) << "the counting operator new is not in use";
  const auto nameLess = [](const NameEntry& l, const NameEntry& r) {
    return NaturalNameLess(l, r);
  };
  const auto resourceLess = [](const ResourceEntry& l, const ResourceEntry& r) {
    return NaturalNameLess(l, r);
  };

  const size_t beforeCompare = Allocations();
  int64_t orderSum = 0;  // used, so that the loop is not optimised away
  for (size_t k = 0; k + 1 < names.size(); ++k) {
    orderSum += NaturalCompare(names[k].name.c_str(), names[k + 1].name.c_str());
  }
  const size_t afterCompare = Allocations();
  std::sort(sortedNames.begin(), sortedNames.end(), nameLess);
  const size_t afterNameSort = Allocations();
  std::sort(resources.begin(), resources.end(), resourceLess);
  const size_t afterResourceSort = Allocations();

  EXPECT_EQ(afterCompare - beforeCompare, 0u) << orderSum;
  EXPECT_EQ(afterNameSort - afterCompare, 0u);
  EXPECT_EQ(afterResourceSort - afterNameSort, 0u);
  EXPECT_TRUE(std::is_sorted(sortedNames.begin(), sortedNames.end(), nameLess));
  EXPECT_TRUE(std::is_sorted(resources.begin(), resources.end(), resourceLess));
}

}  // namespace
}  // namespace catalogue
