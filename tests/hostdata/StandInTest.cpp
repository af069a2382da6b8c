// The stand-in host itself: the later tests rely on it to catch misuse of handles and
// slots, to answer as a test sets it, and to fail calls on demand.
#include "hostbind/HostData.h"
#include "hostbind/HostFunctions.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::Reset(); }
};

// The kinds stand in the order noted. Comparing the whole list, not just its last entry, also
// catches a misuse that is noted twice or under an additional kind.
std::vector<standin::FaultKind> FaultKinds() {
  std::vector<standin::FaultKind> kinds;
  for (const standin::Fault& fault : standin::Faults()) kinds.push_back(fault.kind);
  return kinds;
}

TEST_F(StandInTest, ReleaseFaultsAreNoted) {
  using standin::FaultKind;
  struct Row {
    const char* name;
    std::function<void()> misuse;
    FaultKind kind;
  };
  const Row rows[] = {
      {"double release",
       [] {
         const hostbind::HostHandle handle = hostbind::DSNewHandle(4);
         EXPECT_EQ(hostbind::DSDisposeHandle(handle), 0);
         EXPECT_NE(hostbind::DSDisposeHandle(handle), 0);
       },
       FaultKind::DoubleRelease},
      {"foreign handle",
       [] {
         unsigned char block[8] = {};
         unsigned char* cell = block;
         EXPECT_NE(hostbind::DSDisposeHandle(hostbind::HostHandle{&cell}), 0);
       },
       FaultKind::ForeignRelease},
      {"null handle",
       [] { EXPECT_NE(hostbind::DSDisposeHandle(hostbind::HostHandle{}), 0); },
       FaultKind::NullRelease},
      {"host's session list",
       [] {
         standin::SetOpenSessions({standin::Session{"A", std::nullopt, false}});
         hostbind::HostHandle sessions;
         ASSERT_EQ(hostbind::GetIOControlOpenSessionsEx(1, hostbind::kControlType,
                                                        hostbind::VariantRef{}, 1, &sessions),
                   0);
         // The list stays the host's: the release is refused and the handle must still be live
         // afterwards.
         EXPECT_NE(hostbind::DSDisposeHandle(sessions), 0);
         EXPECT_TRUE(standin::IsLive(sessions));
       },
       FaultKind::HostOwnedRelease},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    standin::Reset();
    row.misuse();
    EXPECT_EQ(FaultKinds(), std::vector<FaultKind>{row.kind}) << standin::FaultReport();
  }
}

TEST_F(StandInTest, HandlesAreRealBlocks) {
  const hostbind::HostHandle cleared = hostbind::DSNewHClr(64);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(std::vector<unsigned char>(cleared.Block(), cleared.Block() + 64),
            std::vector<unsigned char>(64, 0));
  std::memcpy(cleared.Block(), "abcd", 4);
  // Growing from 64 to 4096 bytes must keep the contents. Block() is asked for again afterwards,
  // so the check does not rely on the block staying in place.
  ASSERT_EQ(hostbind::DSSetHandleSize(cleared, 4096), 0);
  EXPECT_EQ(standin::BlockSize(cleared), 4096u);
  EXPECT_EQ(std::memcmp(cleared.Block(), "abcd", 4), 0);

  const hostbind::HostHandle text = standin::MakeText("Dev1");
  EXPECT_EQ(standin::LiveHandles().size(), 2u);
  EXPECT_EQ(hostbind::DSDisposeHandle(cleared), 0);
  EXPECT_EQ(hostbind::DSDisposeHandle(text), 0);
  EXPECT_TRUE(standin::LiveHandles().empty());
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST_F(StandInTest, AttributesAreKeyedAsTheHostReadsTheKey) {
  const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(1));
  const hostbind::HostHandle text = standin::MakeText("Dev1");
  const hostbind::VariantSlot slot = hostbind::NameArraySlot(array, 0);
  // kNameKey states length 1, so the attribute is stored under "n" and a lookup of "name" finds
  // nothing; kGlyphKey likewise gives "g".
  ASSERT_EQ(hostbind::KdVariantPStrSetStringAttr(slot, hostbind::kNameKey, text), 0);
  ASSERT_EQ(hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kGlyphKey, 3), 0);
  EXPECT_TRUE(standin::IsLive(text));  // the host copies the text; the handle stays ours

  hostbind::VariantRef row = hostbind::NameArrayElement(array, 0);
  const standin::VariantView view = standin::ReadVariant(row);
  EXPECT_EQ(view.Text("n"), "Dev1");
  EXPECT_EQ(view.Number("g"), 3u);
  EXPECT_FALSE(view.HasText("name"));

  // Reads: a present attribute, and an absent one that leaves the value alone.
  uint32_t glyph = 0;
  EXPECT_EQ(hostbind::KdVariantPStrGetUI32Attr(&row, hostbind::kGlyphKey, &glyph), 0);
  EXPECT_EQ(glyph, 3u);
  uint32_t filter = 0;
  EXPECT_EQ(hostbind::KdVariantPStrGetUI32Attr(&row, hostbind::kDisplayFilterKey, &filter),
            standin::kNoSuchAttribute);
  EXPECT_EQ(filter, 0u);
  hostbind::HostHandle copy;
  // A string read makes a new handle, so three are live below: the array, the text and this copy.
  ASSERT_EQ(hostbind::KdVariantPStrGetStringAttr(&row, hostbind::kNameKey, &copy), 0);
  EXPECT_EQ(standin::ReadText(copy), "Dev1");
  EXPECT_EQ(standin::LiveHandles().size(), 3u);  // the caller owns the copy
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST_F(StandInTest, SlotsOutsideTheElementSlotsAreFaults) {
  const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(1));
  // Element 0 starts at 8, so a slot write at one of these would hit the header, straddle a slot
  // boundary or leave the array.
  const size_t offsets[] = {0, 4, 12, 24};  // count, reserved, mid-slot, past the end
  for (const size_t offset : offsets) {
    SCOPED_TRACE(offset);
    standin::ClearCalls();
    // Faults pile up over the loop, as nothing resets them here, so each offset is measured
    // against the count just before its call.
    const size_t before = standin::Faults().size();
    EXPECT_NE(hostbind::KdVariantPStrSetUI32Attr(
                  hostbind::VariantSlot{array.Block() + offset}, hostbind::kIdKey, 1),
              0);
    ASSERT_EQ(standin::Faults().size(), before + 1);
    EXPECT_EQ(standin::Faults().back().kind, standin::FaultKind::BadSlot);
  }
}

TEST_F(StandInTest, ChosenCallsFail) {
  const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(1));
  const hostbind::VariantSlot slot = hostbind::NameArraySlot(array, 0);
  // The arguments are the function, the status to answer and which call it strikes: the second
  // answers 7 while the first and third work.
  standin::FailCall("KdVariantPStrSetUI32Attr", 7, 2);
  EXPECT_EQ(hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kIdKey, 1), 0);
  EXPECT_EQ(hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kIdKey, 2), 7);
  EXPECT_EQ(hostbind::KdVariantPStrSetUI32Attr(slot, hostbind::kIdKey, 3), 0);
  const std::vector<standin::Call> calls = standin::CallsTo("KdVariantPStrSetUI32Attr");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[1].injected);
  EXPECT_EQ(standin::ReadVariant(hostbind::NameArrayElement(array, 0)).Number("id"), 3u);

  // Allocations are counted across both functions: DSNewHandle is the first, the DSNewHClr after
  // it is the second and fails, and the third succeeds.
  standin::FailAllocation(2);
  EXPECT_TRUE(hostbind::DSNewHandle(8));
  EXPECT_FALSE(hostbind::DSNewHClr(8));
  EXPECT_TRUE(hostbind::DSNewHClr(8));

  // With no call number the rule stays in force, so all three tries answer 5.
  standin::FailCall("TargetURL", 5);
  for (int i = 0; i < 3; ++i) {
    hostbind::HostHandle target;
    EXPECT_EQ(hostbind::TargetURL(1, &target), 5);
  }
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST_F(StandInTest, GateParksACallerBetweenTwoCalls) {
  // Set before the thread starts, or the caller could pass DSNewHClr before the gate closes.
  standin::Hold("DSNewHClr");
  hostbind::HostHandle cleared;
  std::thread caller([&] {
    const hostbind::HostHandle first = hostbind::DSNewHandle(4);
    cleared = hostbind::DSNewHClr(8);
    hostbind::DSDisposeHandle(first);
  });
  ASSERT_TRUE(standin::WaitUntilHeld("DSNewHClr"));
  EXPECT_EQ(standin::HeldCalls("DSNewHClr"), 1);
  // The caller waits between its two calls; other functions still answer.
  EXPECT_EQ(standin::CallCount("DSNewHandle"), 1u);
  // A parked call is counted once it goes through, so the count is 0 here and 1 after the release.
  EXPECT_EQ(standin::CallCount("DSNewHClr"), 0u);
  const hostbind::HostHandle other = hostbind::DSNewHandle(4);
  EXPECT_TRUE(other);
  hostbind::DSDisposeHandle(other);
  standin::Release("DSNewHClr");
  caller.join();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(standin::CallCount("DSNewHClr"), 1u);
  EXPECT_EQ(standin::HeldCalls("DSNewHClr"), 0);
  hostbind::DSDisposeHandle(cleared);
  EXPECT_EQ(standin::FaultReport(), "");
}

TEST_F(StandInTest, OpenSessionListAnswersAsSet) {
  standin::SetOpenSessions({standin::Session{"Scope1", "Scope", false},
                            standin::Session{std::nullopt, std::nullopt, true}});
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(1, std::nullopt);
  hostbind::HostHandle sessions;
  ASSERT_EQ(hostbind::GetIOControlOpenSessionsEx(9, hostbind::kControlType, attributes, 1,
                                                 &sessions),
            0);
  const standin::ArrayView list = standin::ReadArray(sessions);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.rows.at(0).Text("orig"), "Scope");
  EXPECT_EQ(standin::ReadVariant(standin::SessionVariant(0)).Text("n"), "Scope1");

  // The second session's name read answers 0 with no text.
  hostbind::VariantRef second = hostbind::NameArrayElement(sessions, 1);
  hostbind::HostHandle name;
  EXPECT_EQ(hostbind::KdVariantPStrGetStringAttr(&second, hostbind::kNameKey, &name), 0);
  EXPECT_FALSE(name);

  const standin::Call call = standin::CallsTo("GetIOControlOpenSessionsEx").at(0);
  EXPECT_EQ(call.arguments.at(0), 9u);
  EXPECT_EQ(call.keys.at(0).Text(), "IVI");
  // The log holds the variant's raw pointer at index 2, its place in the parameter list. The
  // control type, the parameter before it, is checked through the logged keys instead.
  EXPECT_EQ(call.arguments.at(2), reinterpret_cast<uintptr_t>(attributes.value));
  EXPECT_EQ(standin::FaultReport(), "");

  // From here the query answers 1 and leaves the caller's handle null.
  standin::SetNoOpenSessionList(1);
  hostbind::HostHandle none;
  EXPECT_EQ(hostbind::GetIOControlOpenSessionsEx(9, hostbind::kControlType, attributes, 1,
                                                 &none),
            1);
  EXPECT_FALSE(none);
}

TEST_F(StandInTest, InterfaceTableAndTargets) {
  standin::SetApplicationKind(3, 18);
  standin::SetTarget(3, "localhost");
  auto* table = static_cast<void**>(hostbind::GetCInterfaceFunctionTable());
  ASSERT_EQ(table, standin::InterfaceTable());
  // Table entries are untyped, so the cast must name the entry's exact signature; calling through
  // another function type is undefined behaviour.
  auto kindOf = reinterpret_cast<ApplicationKindFunction>(table[kApplicationKindTableIndex]);
  int32_t kind = 0;
  EXPECT_EQ(kindOf(3, 4, &kind, nullptr), 0);
  EXPECT_EQ(kind, 18);
  EXPECT_NE(kindOf(4, 4, &kind, nullptr), 0);

  hostbind::HostHandle target;
  EXPECT_EQ(hostbind::TargetURL(3, &target), 0);
  EXPECT_EQ(standin::ReadText(target), "localhost");
  EXPECT_EQ(standin::FaultReport(), "");

  // The two switches cover the two lookups separately: the first is turned off and gives null, the
  // second still gives the same table.
  standin::SetInterfaceTables(false, true);
  EXPECT_EQ(hostbind::GetCInterfaceFunctionTable(), nullptr);
  EXPECT_EQ(hostbind::GetCIntVIServerFuncs(), table);
}

TEST_F(StandInTest, PStrCmpComparesOnlyTheStatedLength) {
  using Bytes = std::vector<unsigned char>;
  struct Row {
    const char* name;
    Bytes left;
    Bytes right;
    bool equal;
  };
  const Row rows[] = {
      {"same", {3, 'I', 'V', 'I'}, {3, 'I', 'V', 'I'}, true},
      {"bytes behind the length", {1, 'n', 'a'}, {1, 'n', 'o'}, true},
      {"other letter", {3, 'I', 'V', 'I'}, {3, 'I', 'V', 'J'}, false},
      {"longer", {3, 'I', 'V', 'I'}, {4, 'I', 'V', 'I', 'X'}, false},
      {"empty", {0}, {0}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Just zero or non-zero is checked, not the sign. {1, 'n', 'a'} and {1, 'n', 'o'} compare
    // equal because the length byte ends both after 'n', while lengths 3 and 4 make "IVI" and
    // "IVIX" differ.
    const int32_t order =
        hostbind::PStrCmp(hostbind::PStr{row.left.data()}, hostbind::PStr{row.right.data()});
    EXPECT_EQ(order == 0, row.equal);
  }
}

TEST_F(StandInTest, CallsFromManyThreadsAreAllServedAndLogged) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) {
        const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(1));
        hostbind::KdVariantPStrSetUI32Attr(hostbind::NameArraySlot(array, 0),
                                           hostbind::kIdKey, i);
        hostbind::DSDisposeHandle(array);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Three calls a round, 500 rounds and 4 threads make exactly 6000 entries, so a lost or doubled
  // one shows. The log is read after the joins, when no thread can add more.
  EXPECT_EQ(standin::Calls().size(), size_t{3} * kThreads * kRounds);
  EXPECT_TRUE(standin::LiveHandles().empty());
  EXPECT_EQ(standin::FaultReport(), "");
}

}  // namespace
