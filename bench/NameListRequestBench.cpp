// A full name-list request in mode 2 on the stand-in host, with E logical names, R VISA
// names and S open sessions that each match an entry, at three sizes a tenfold step
// apart. The catalogues are filled directly (mode 2 uses them as they stand), so that
// only the request itself is timed: filtering, the merge of the sessions, combining,
// sorting and writing the host array.
//
// Half the sessions are open on logical names, half on VISA names; each is named like
// its base name in another letter case, so that the merge classes it and the combining
// step marks that entry open instead of adding a row.
//
// Each size runs twice: with the host module found by search on every host call, as when
// the host names none, and with the host module named first (SetKDRTModule). The search
// is cheap on Windows; natively it looks the host's marker exports up in the program on
// every call.
#include "bench/InstrumentNames.h"
#include "bench/MedianTiming.h"
#include "catalogue/Catalogue.h"
#include "hostbind/HostSettings.h"
#include "platform/Platform.h"
#include "tests/plugin/RequestHarness.h"

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

namespace {

struct Size {
  size_t logicalNames;
  size_t visaNames;
  size_t sessions;
  // More runs of the small sizes, whose few milliseconds a busy machine shifts most.
  int repetitions;
};

// Unique names ignoring case, so that E and R are the entry counts the request sees.
std::vector<std::string> Numbered(size_t count, bool visa, uint32_t seed) {
  bench::NameMaker maker(seed);
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    std::string stem = visa ? maker.VisaName() : maker.LogicalName();
    names.push_back(std::to_string(k) + "_" + stem);
  }
  return names;
}

std::string OtherCase(std::string name) {
  for (char& c : name) c = bench::FlipCase(c);
  return name;
}

// Fills the catalogues for one size and returns the host's open sessions.
std::vector<standin::Session> SetUp(const Size& size) {
  const std::vector<std::string> logical = Numbered(size.logicalNames, false, 11);
  const std::vector<std::string> visa = Numbered(size.visaNames, true, 12);
  catalogue::NameEntryList logicalEntries;
  for (const std::string& name : logical) logicalEntries.emplace_back(name, 0, "IviDmm", "acme5");
  catalogue::ResourceEntryList visaEntries;
  for (const std::string& name : visa) visaEntries.emplace_back(name, 0);
  catalogue::LogicalNameCatalogue().Replace(std::move(logicalEntries));
  catalogue::VisaResourceCatalogue().Replace(std::move(visaEntries));

  // Spread over the lists, so that a search in list order would walk far for most.
  std::vector<standin::Session> sessions;
  for (size_t k = 0; k < size.sessions; ++k) {
    const std::vector<std::string>& source = k % 2 == 0 ? logical : visa;
    const std::string& base = source[(k / 2 * 7919) % source.size()];
    sessions.push_back({.name = OtherCase(base), .baseName = base});
  }
  return sessions;
}

// One timed request on a fresh stand-in host, which keeps every handle, variant and call
// until it is reset; the set-up and the reading of the answer are not timed.
double TimeRequest(const std::vector<standin::Session>& sessions, int32_t* rows) {
  standin::Reset();
  standin::SetOpenSessions(sessions);
  const hostbind::VariantRef attributes =
      standin::MakeControlAttributes(harness::kBothKinds, std::nullopt);
  KdRawHandle array = nullptr;
  uint32_t status = 0;
  const double seconds = bench::Seconds([&] {
    status = GetIOControlNames(harness::kApplication, harness::kIvi, nullptr, &array,
                               attributes.value, 2);
  });
  if (status != 0) std::fprintf(stderr, "request failed with %u\n", status);
  *rows = standin::ReadArray(hostbind::HostHandle{array}).count;
  return seconds;
}

}  // namespace

int main() {
  harness::AskPastWarmUp(2);
  if (!harness::WaitForIdleTasks()) {
    std::fprintf(stderr, "background tasks did not finish\n");
    return 1;
  }
  const Size sizes[] = {
      {1000, 1000, 100, 41}, {10000, 10000, 1000, 15}, {100000, 100000, 10000, 7}};

  std::printf("Name-list request, mode 2, median of 41, 15 and 7 runs after one untimed\n");
  const std::pair<const char*, platform::Module> hosts[] = {
      {"host module found by search", nullptr}, {"host module named", platform::MainModule()}};
  for (const auto& [description, module] : hosts) {
    SetKDRTModule(module);
    std::printf(" %s\n", description);
    double previous = 0;
    for (const Size& size : sizes) {
      const std::vector<standin::Session> sessions = SetUp(size);
      int32_t rows = 0;
      TimeRequest(sessions, &rows);  // first use of the memory of this size
      const double seconds = bench::TimeInTurns(
          {{"request", [&] { return TimeRequest(sessions, &rows); }}}, size.repetitions)[0];
      std::printf("  E=%6zu R=%6zu S=%5zu  rows %6d  %9.2f ms", size.logicalNames,
                  size.visaNames, size.sessions, rows, seconds * 1e3);
      if (previous > 0) std::printf("  %5.1fx the size before", seconds / previous);
      std::printf("\n");
      previous = seconds;
    }
  }
  return 0;
}
