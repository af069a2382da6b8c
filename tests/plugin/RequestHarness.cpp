/*
 * Turns a plug-in request into text rows that a test can compare. Both forms of Ask end in one
 * entry-point call, and Describe renders each row of the array it returns. The waits poll the
 * background tasks that such requests start.
 */
#include "tests/plugin/RequestHarness.h"

#include "catalogue/BackgroundTask.h"

#include <gtest/gtest.h>

#include <thread>

namespace harness {

std::string Describe(const standin::VariantView& row) {
  std::string text;
  if (auto name = row.Text("n")) text = *name;
  if (row.Number("g") == 1123u) text += " [open]";
  if (auto id = row.Number("id")) {
    // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict) on "#" + string.
    text += '#';
    // The signed cast makes an id of 4294967295 read "#-1".
    text += std::to_string(static_cast<int32_t>(*id));
  }
  return text;
}

Answer Ask(int32_t mode, hostbind::VariantRef attributes) {
  Answer answer;
  answer.status = GetIOControlNames(kApplication, kIvi, nullptr, &answer.array,
                                    attributes.value, mode);
  // On any other outcome rows stays empty and count 0. The array is not released here: that is
  // left to the caller, through answer.array.
  if (answer.status == 0 && answer.array != nullptr) {
    const standin::ArrayView view = standin::ReadArray(hostbind::HostHandle{answer.array});
    answer.count = view.count;
    for (const auto& row : view.rows) answer.rows.push_back(Describe(row));
  }
  return answer;
}

Answer Ask(int32_t mode, uint32_t displayFilter) {
  return Ask(mode, standin::MakeControlAttributes(displayFilter, std::nullopt));
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // Checked only after the condition has failed, so one that already holds succeeds even with a
    // zero timeout.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Answer AskPastWarmUp(int32_t mode, uint32_t displayFilter) {
  Answer answer = Ask(mode, displayFilter);
  // EXPECT rather than ASSERT, which cannot return from a non-void function.
  EXPECT_EQ(answer.status, 2u) << "the first request starts the warm-up";
  EXPECT_TRUE(WaitFor([] { return catalogue::WarmUpTask().IsDone(); }));
  return Ask(mode, displayFilter);
}

bool WaitForIdleTasks() {
  return WaitFor([] {
    return !catalogue::ModularInstrumentTask().IsBusy() && !catalogue::VisaTask().IsBusy() &&
           !catalogue::WarmUpTask().IsBusy();
  });
}

}  // namespace harness
