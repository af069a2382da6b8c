// The hostile sweep: every entry point of every back-end library answers, in turn, each
// hostile value that means something for it (tools/backends/Hostile.h), from the warm-up
// on; full requests in every mode and a release run beside it, and then the same with the
// library sound again. Each host call must return within its bound and answer 0, no
// answer may hold more than the sources' bounds, nothing is read or written past a buffer
// (the AddressSanitizer build), the memory stays bounded, no refresh is left wanted, and
// once the library is sound the lists are whole again.
//
// One process per row (tests/plugin/CMakeLists.txt passes k in IVINAMES_HOSTILE_ROW),
// since a hostile answer may change what the process keeps (a session that never
// opened). Without it the test checks that the rows the build makes are the table's.
// Served by the lean host and the lean hub, which log nothing: a source of 2^20 entries
// costs what a sound library and host would.
#include "backend/BackendSignatures.h"
#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "catalogue/BackgroundTask.h"
#include "catalogue/SourceBound.h"
#include "tests/plugin/SampleLab.h"
#include "tests/support/LiveHeap.h"
#include "tests/support/WithinBound.h"
#include "tools/backends/Hostile.h"
#include "tools/backends/StandInHub.h"
#include "tools/host/LeanHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef IVINAMES_HOSTILE_ROWS
#error "the build sets how many rows the hostile sweep has"
#endif

extern "C" {
uint32_t GetIOControlNames(uint32_t applicationReference, const unsigned char* controlType,
                           void* unused, KdRawHandle* result, void* attributes, int32_t mode);
int32_t ReleasingAppRef();
}

namespace {

using standin_backends::HostileValue;

constexpr unsigned char kIvi[] = {3, 'I', 'V', 'I'};
constexpr uint32_t kApplication = 7;
// Far more than 2^20 reads take on a loaded machine; far less than 2^31.
constexpr std::chrono::seconds kBound{60};
// Three sources at their bound, the sessions, separators, the searching and closing rows.
constexpr int64_t kMostRows = 3 * int64_t{catalogue::kMostSourceEntries} + 16;
// What the plug-in may hold beyond the sound lab's lists at any time: a source of 2^20
// short entries and its published order, under the sanitizer's allocator; and afterwards.
constexpr int64_t kMostHeldBytes = int64_t{512} << 20;
constexpr int64_t kMostLeftBytes = int64_t{16} << 20;

struct SweepRow {
  std::string entryPoint;
  const HostileValue* value;
};

std::vector<SweepRow> Rows() {
  std::vector<SweepRow> rows;
  const auto add = [&](const auto& names) {
    for (const char* name : names) {
      for (const HostileValue& value : standin_backends::kHostileValues) {
        if (standin_backends::Means(value.answer, name)) rows.push_back({name, &value});
      }
    }
  };
  add(kConfigurationEntryPointNames);
  add(kVisaEntryPointNames);
  add(kModularEntryPointNames);
  return rows;
}

// The plug-in's heap, without what the lean host's arena keeps of the rows it was given.
int64_t HeldBytes() {
  return testing_support::LiveHeapBytes() - static_cast<int64_t>(standin::lean::ArenaBytes());
}

struct Answered {
  uint32_t status = 0;
  int64_t rows = 0;
  std::vector<std::string> names;  // of the rows, when there are few
};

// One request, within the bound (none when it did not return); its array read and given
// back to the arena.
std::optional<Answered> Ask(int32_t mode, hostbind::VariantRef control) {
  return testing_support::WithinBound<Answered>(kBound, [mode, control] {
    Answered answered;
    KdRawHandle array = nullptr;
    answered.status = GetIOControlNames(kApplication, kIvi, nullptr, &array, control.value, mode);
    if (answered.status == 0 && array != nullptr) {
      const hostbind::HostHandle handle{array};
      answered.rows = hostbind::NameArrayCount(handle);
      for (int64_t row = 0; row < answered.rows && answered.rows < 64; ++row) {
        const standin::lean::Row read = standin::lean::ReadRow(handle, static_cast<size_t>(row));
        answered.names.push_back(read.hasName ? std::string(read.name)
                                              : "#" + std::to_string(static_cast<int32_t>(read.id)));
      }
    }
    standin::lean::Rewind();
    return answered;
  });
}

bool IdleWithinBound() {
  const auto giveUp = std::chrono::steady_clock::now() + kBound;
  while (catalogue::ModularInstrumentTask().IsBusy() || catalogue::VisaTask().IsBusy() ||
         catalogue::WarmUpTask().IsBusy()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A request that must answer 0 within the bound, with no more rows than the sources
// allow and no more memory held than a source at its bound takes.
Answered Expect0(int32_t mode, hostbind::VariantRef control, int64_t baseline) {
  SCOPED_TRACE("mode " + std::to_string(mode));
  const std::optional<Answered> answered = Ask(mode, control);
  EXPECT_TRUE(answered.has_value()) << "not answered within " << kBound.count() << " s";
  if (!answered) return {};
  EXPECT_EQ(answered->status, 0u);
  EXPECT_LE(answered->rows, kMostRows);
  if (mode != 2) {
    EXPECT_TRUE(IdleWithinBound()) << "a refresh still runs after the bound";
  }
  EXPECT_LE(HeldBytes() - baseline, kMostHeldBytes);
  return *answered;
}

// The sound lab's rows: its names and VISA names, with the session on no known name
// among them and the one on dmm2 marking it.
const std::vector<std::string> kSoundRows = {"Bench", "dmm2", "DMM10", "PXI1Slot2", "Scope1",
                                             "#-1", "GPIB0::2::INSTR", "GPIB0::10::INSTR",
                                             "#-1", "#3", "#2"};

}  // namespace

TEST(HostileSweep, TheBuildRunsEveryRowOfTheTable) {
  EXPECT_EQ(Rows().size(), size_t{IVINAMES_HOSTILE_ROWS})
      << "set IVINAMES_HOSTILE_ROWS in tests/plugin/CMakeLists.txt to the table's rows";
}

TEST(HostileSweep, EachEntryPointAnsweringEachHostileValue) {
  const char* row = std::getenv("IVINAMES_HOSTILE_ROW");
  if (row == nullptr) GTEST_SKIP() << "runs one row of the sweep per process";
  const std::vector<SweepRow> rows = Rows();
  const size_t k = static_cast<size_t>(std::atoi(row));
  ASSERT_TRUE(k >= 1 && k <= rows.size()) << row;
  const SweepRow& swept = rows[k - 1];
  SCOPED_TRACE(swept.entryPoint + " answers " + swept.value->name);

  standin_backends::SetLean();
  ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab = harness::SampleLab();
  lab.hostile[swept.entryPoint] = swept.value->answer;
  standin_backends::SetScenario(lab);
  standin::SetOpenSessions({{.name = "DMM2", .baseName = "dmm2"},
                            {.name = "Bench", .baseName = "nowhere"}});
  const hostbind::VariantRef control = standin::MakeControlAttributes(0x3000, "Ivi");
  const int64_t baseline = HeldBytes();

  // The warm-up, and the first request after it.
  const std::optional<Answered> first = Ask(1, control);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->status, 2u);
  ASSERT_TRUE(IdleWithinBound()) << "the warm-up still runs after the bound";
  for (const int32_t mode : {1, 0, 2}) Expect0(mode, control, baseline);
  const std::optional<int32_t> released =
      testing_support::WithinBound<int32_t>(kBound, [] { return ReleasingAppRef(); });
  EXPECT_TRUE(released.has_value()) << "the release did not return within the bound";
  Expect0(1, control, baseline);
  // A library status never stands for a walk given up: nothing is wanted again.
  EXPECT_FALSE(catalogue::ModularInstrumentTask().IsWanted());
  EXPECT_FALSE(catalogue::VisaTask().IsWanted());

  // Sound again: once a program's device read has opened a session again, as after any
  // release, a full refresh shows the whole lab.
  standin_backends::ChangeScenario([](standin_backends::Scenario& s) { s.hostile.clear(); });
  char device[256] = {};
  EXPECT_EQ(IviIni_GetModularInstrumentName(nullptr, 0, device), 0);
  EXPECT_STREQ(device, "PXI1Slot2");
  Expect0(1, control, baseline);
  EXPECT_EQ(Expect0(2, control, baseline).names, kSoundRows);
  EXPECT_LE(HeldBytes() - baseline, kMostLeftBytes);
}
