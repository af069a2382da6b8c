// Handles that a broken host hands out, in every place the system reads one: a handle
// whose block pointer is null is taken as the null handle there (never read through, and
// released when it is the system's to release), and a text whose length prefix is
// negative is the empty text. Whatever comes, the answer is one the host knows, nothing
// of the host's is misused and no handle is left behind.
#include "hostbind/HostStatus.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tools/backends/StandInHub.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using standin::HostileHandle;
constexpr uint32_t kLocalTarget = 3;  // an application of a served kind on this machine

// What the host's control is set up with for every row, after the stand-in's Reset.
hostbind::VariantRef SetUpHost() {
  standin::Reset();
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"}});
  standin::SetApplicationKind(kLocalTarget, 3);
  standin::SetTarget(kLocalTarget, "localhost");
  return standin::MakeControlAttributes(harness::kBothKinds, "Ivi");
}

std::string LeftBehind() {
  std::string left = standin::FaultReport();
  for (const hostbind::HostHandle handle : standin::LiveHandles()) {
    left += "a live handle of " + std::to_string(standin::BlockSize(handle)) + " bytes\n";
  }
  return left;
}

struct Row {
  const char* name;
  const char* function;
  HostileHandle kind;
  std::set<uint32_t> requestAnswers;  // the name-list request's
  std::vector<std::string> rows;      // its rows, when it answers 0; empty: not checked
  uint32_t targetAnswer;              // GetInfo's
  uint32_t menuAnswer = 0;            // GetIOControlRtClickMenuItems'
};

const std::vector<std::string> kNoSessions = {"dmm2", "DMM10", "PXI1Slot2", "Scope1", "#-1",
                                              "GPIB0::2::INSTR", "GPIB0::10::INSTR", "#-1",
                                              "#3", "#2"};

}  // namespace

TEST(HostileHandles, AreTakenAsNoneOrAsEmptyTextWhereverTheyAreRead) {
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::SetScenario(harness::SampleLab());
  SetUpHost();
  ASSERT_EQ(harness::AskPastWarmUp(1).status, 0u);
  ASSERT_TRUE(harness::WaitForIdleTasks());

  const Row rows[] = {
      {"a session array without a block is no sessions", "GetIOControlOpenSessionsEx",
       HostileHandle::kNoBlock, {0}, kNoSessions, 0},
      {"a session array that counts -1 is no sessions", "GetIOControlOpenSessionsEx",
       HostileHandle::kNegativeLength, {0}, kNoSessions, 0},
      // The session names and the type class: no text, so no session is shown.
      {"a text without a block is no text", "KdVariantPStrGetStringAttr",
       HostileHandle::kNoBlock, {0}, kNoSessions, 0},
      // Every session's name and base name are empty: two sessions named "" (one a row).
      {"a text that counts -1 is the empty text", "KdVariantPStrGetStringAttr",
       HostileHandle::kNegativeLength, {0}, {}, 0},
      {"a new array without a block is memory that ran out", "DSNewHClr",
       HostileHandle::kNoBlock, {hostbind::kAnswerOutOfMemory}, {}, 0,
       hostbind::kAnswerOutOfMemory},
      {"a new scratch block without a block is memory that ran out", "DSNewHandle",
       HostileHandle::kNoBlock, {hostbind::kAnswerOutOfMemory}, {}, 0},
      {"a target without a block is no target", "TargetURL", HostileHandle::kNoBlock, {0}, {},
       hostbind::kAnswerNotServed},
      {"a target that counts -1 is the empty target", "TargetURL",
       HostileHandle::kNegativeLength, {0}, {}, hostbind::kAnswerNotServed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const hostbind::VariantRef control = SetUpHost();
    standin::HandOutHostile(row.function, row.kind);

    const harness::Answer answer = harness::Ask(2, control);
    EXPECT_TRUE(row.requestAnswers.count(answer.status)) << answer.status;
    if (answer.status == 0 && !row.rows.empty()) {
      EXPECT_EQ(answer.rows, row.rows);
    }
    if (answer.array != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{answer.array});
    EXPECT_EQ(GetInfo(kLocalTarget, nullptr, nullptr, nullptr, 1), row.targetAnswer);
    KdRawHandle items = nullptr;
    EXPECT_EQ(GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &items),
              row.menuAnswer);
    if (items != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{items});
    EXPECT_EQ(LeftBehind(), "");
  }
}
