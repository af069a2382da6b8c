// The host's answers into whole requests: any open-session array (sessions with any
// names and base names, absent or null ones, any status of the query), handles without a
// block or with a negative length wherever the host hands one out, any host function
// failing at any call with any status, any control attributes and mode; beside them the
// target check and the menu items. The back-ends are the sound sample lab. Whatever the
// host answers, the stand-in host must see no fault (no handle misused, none left
// behind), every answer must be one the entry point gives, and an answer of 0 must be a
// well-formed array.
#include "catalogue/BackgroundTask.h"
#include "hostbind/HostData.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/plugin/RequestHarness.h"
#include "tests/plugin/SampleLab.h"
#include "tools/backends/StandInHub.h"
#include "tools/host/HostStandIn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using harness::kApplication;
using harness::kIvi;
constexpr int32_t kStatuses[] = {0, 1, 2, 7, 90, -1, 0x7FFFFFFF};
// The functions that may fail; a release that fails would leave the host's own handle
// behind, which is no fault of the caller's.
const char* const kFunctions[] = {"PStrCmp",
                                  "DSNewHClr",
                                  "DSNewHandle",
                                  "KdVariantPStrSetUI32Attr",
                                  "KdVariantPStrGetUI32Attr",
                                  "KdVariantPStrSetStringAttr",
                                  "KdVariantPStrGetStringAttr",
                                  "GetIOControlOpenSessionsEx",
                                  "TargetURL",
                                  "ApplicationKind"};
// The functions that hand out handles, as HandOutHostile spoils them.
const char* const kHandingOut[] = {"DSNewHClr", "DSNewHandle", "KdVariantPStrGetStringAttr",
                                   "GetIOControlOpenSessionsEx", "TargetURL"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

int32_t AnyStatus(fuzzing::FuzzInput& input) {
  return kStatuses[input.Byte() % std::size(kStatuses)];
}

std::optional<std::string> MaybeText(fuzzing::FuzzInput& input) {
  if (input.Flag()) return std::nullopt;
  std::string text = input.Text();
  if (input.Flag()) text.append(static_cast<size_t>(input.Byte()) * 4, 'x');  // past 256
  return text;
}

void WaitForIdleTasks() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (catalogue::ModularInstrumentTask().IsBusy() || catalogue::VisaTask().IsBusy() ||
         catalogue::WarmUpTask().IsBusy()) {
    if (std::chrono::steady_clock::now() > giveUp) Fail("a refresh never ended");
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// The sample lab's libraries, bound and warmed up, with nothing of the host set.
bool StartLab() {
  standin_backends::SetLean();
  if (!standin_backends::SelectBackends(standin_backends::kFullBackends)) {
    Fail("no stand-in back-end libraries beside the program");
  }
  standin_backends::SetScenario(harness::SampleLab());
  const hostbind::VariantRef control = standin::MakeControlAttributes(0x3000);
  for (int tries = 0; tries < 1000; ++tries) {
    KdRawHandle array = nullptr;
    const uint32_t status = GetIOControlNames(kApplication, kIvi, nullptr, &array,
                                              control.value, 1);
    if (array != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{array});
    if (status != 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Fail("the warm-up never ended");
}

// An answer of the name-list request: one it gives (the open-session query's own status
// is passed on), and an array that holds its rows.
void CheckNames(uint32_t status, KdRawHandle array, const std::vector<int32_t>& queryStatuses) {
  bool known = status == 0 || status == 5 || status == 6 || status == 7;
  for (const int32_t query : queryStatuses) {
    known = known || (query != 0 && query != 1 && status == static_cast<uint32_t>(query));
  }
  if (!known) Fail("a name-list answer of " + std::to_string(status));
  if (status != 0) return;
  if (array == nullptr) Fail("answer 0 without an array");
  const standin::ArrayView view = standin::ReadArray(hostbind::HostHandle{array});
  if (!view.exists || view.count < 2 || static_cast<size_t>(view.count) > view.slotCapacity ||
      view.rows.size() != static_cast<size_t>(view.count)) {
    Fail("a malformed array");
  }
  const std::optional<uint32_t> closing = view.rows.back().Number("id");
  if (!closing || *closing != 2) Fail("an array that does not end with the closing row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = StartLab();
  (void)started;
  fuzzing::FuzzInput input(data, size);
  standin::Reset();

  const std::optional<uint32_t> displayFilter =
      input.Flag() ? std::nullopt : std::optional<uint32_t>(input.Word());
  const std::optional<std::string> typeClass = MaybeText(input);
  const hostbind::VariantRef control = standin::MakeControlAttributes(displayFilter, typeClass);

  const int32_t sessionStatus = AnyStatus(input);
  if (input.Flag()) {
    standin::SetNoOpenSessionList(sessionStatus);
  } else {
    std::vector<standin::Session> sessions;
    for (int n = input.Byte() % 8; n > 0; --n) {
      sessions.push_back({MaybeText(input), MaybeText(input), input.Flag()});
    }
    standin::SetOpenSessions(sessions, sessionStatus);
  }
  for (const char* function : kHandingOut) {
    switch (input.Byte() % 4) {
      case 0: standin::HandOutHostile(function, standin::HostileHandle::kNoBlock); break;
      case 1: standin::HandOutHostile(function, standin::HostileHandle::kNegativeLength); break;
      default: break;
    }
  }
  std::vector<int32_t> queryStatuses = {sessionStatus};
  for (int n = input.Byte() % 3; n > 0; --n) {
    const std::string function = kFunctions[input.Byte() % std::size(kFunctions)];
    const int32_t failing = AnyStatus(input) | 1;
    standin::FailCall(function, failing, input.Byte() % 8);
    if (function == "GetIOControlOpenSessionsEx") queryStatuses.push_back(failing);
  }
  standin::SetApplicationKind(kApplication, input.Flag() ? 3 : 18);
  standin::SetTarget(kApplication, MaybeText(input), input.Flag() ? 0 : AnyStatus(input));
  const int32_t mode = static_cast<int32_t>(input.Byte() % 4) - (input.Flag() ? 1 : 0);

  KdRawHandle names = nullptr;
  const uint32_t status = GetIOControlNames(kApplication, kIvi, nullptr, &names, control.value,
                                            mode);
  if (mode < 0 || mode > 2) {
    if (status != 5 || names != nullptr) Fail("a mode the control never asks for was served");
  } else {
    CheckNames(status, names, queryStatuses);
  }
  if (names != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{names});

  const uint32_t target = GetInfo(kApplication, nullptr, nullptr, nullptr, 1);
  if (target != 0 && target != 4 && target != 7) Fail("a target answer of " + std::to_string(target));
  KdRawHandle items = nullptr;
  const uint32_t menu =
      GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, input.Byte(), &items);
  if (menu != 0 && menu != 6) Fail("a menu answer of " + std::to_string(menu));
  if (items != nullptr) standin::ReleaseAsHost(hostbind::HostHandle{items});

  WaitForIdleTasks();
  const std::string faults = standin::FaultReport();
  if (!faults.empty()) Fail("host faults: " + faults);
  if (!standin::LiveHandles().empty()) Fail("handles left behind");
  return 0;
}
