// The owner type: a handle is given back exactly once, by whoever owns it last, and
// never when it is the kind's invalid value.
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Handles are small numbers, -1 is none; every give-back is noted, with its status.
std::vector<int> gClosed;

struct CountedTraits {
  using Handle = int;
  static constexpr int Invalid() { return -1; }
  static int Close(int handle) {
    gClosed.push_back(handle);
    return 100 + handle;
  }
};
using Counted = platform::UniqueHandle<CountedTraits>;

TEST(UniqueHandle, GivesEachHandleBackOnceByItsLastOwner) {
  gClosed.clear();
  {
    Counted none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.Reset(), 0) << "nothing to give back";

    Counted first(1);
    Counted moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.Get(), 1);

    Counted second(2);
    second = std::move(moved);  // 2 goes back here; 1 now belongs to `second`
    EXPECT_EQ(gClosed, (std::vector<int>{2}));

    Counted third(3);
    EXPECT_EQ(third.Reset(), 103) << "the give-back's status reaches the caller";
    EXPECT_FALSE(third);

    Counted kept(4);
    EXPECT_EQ(kept.Detach(), 4);
    EXPECT_FALSE(kept);
  }
  // At the end of the scope only `second` still owned anything.
  EXPECT_EQ(gClosed, (std::vector<int>{2, 3, 1}));
}

}  // namespace
