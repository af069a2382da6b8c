// The open-session merge and the list assembly on fuzzed host answers: session arrays
// with any names (or none, or null handles), any base names, any status of the query,
// any control attributes and any catalogue contents. Whatever comes in, the stand-in
// host must see no fault (no handle misused, none leaked) and an answer of 0 must be
// a well-formed array.
#include "catalogue/Catalogue.h"
#include "catalogue/NameArrayBuilder.h"
#include "catalogue/OpenSessionMerge.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/host/HostStandIn.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kApplication = 7;
constexpr int32_t kStatuses[] = {0, 1, 2, 5, 42};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::optional<std::string> MaybeText(fuzzing::FuzzInput& input) {
  if (input.Flag()) return std::nullopt;
  return input.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzInput input(data, size);
  standin::Reset();

  catalogue::NameEntryList logical, modular;
  catalogue::ResourceEntryList visa;
  for (int n = input.Byte() % 4; n > 0; --n) {
    logical.emplace_back(input.Text(), input.Text(), input.Text());
  }
  for (int n = input.Byte() % 4; n > 0; --n) {
    modular.emplace_back(input.Text(), input.Text(), input.Text());
  }
  for (int n = input.Byte() % 4; n > 0; --n) visa.emplace_back(input.Text());
  catalogue::LogicalNameCatalogue().Replace(logical);

  const std::optional<uint32_t> displayFilter =
      input.Flag() ? std::nullopt : std::optional<uint32_t>(input.Word());
  const std::optional<std::string> typeClass = MaybeText(input);
  const hostbind::VariantRef attributes =
      standin::MakeControlAttributes(displayFilter, typeClass);

  const int32_t status = kStatuses[input.Byte() % std::size(kStatuses)];
  if (input.Flag()) {
    standin::SetNoOpenSessionList(status);
  } else {
    std::vector<standin::Session> sessions;
    for (int n = input.Byte() % 8; n > 0; --n) {
      standin::Session session{MaybeText(input), MaybeText(input), input.Flag()};
      sessions.push_back(std::move(session));
    }
    standin::SetOpenSessions(std::move(sessions), status);
  }

  catalogue::NameEntryList classed;
  catalogue::ResourceEntryList resource;
  const int32_t merged = catalogue_test::MergeOpenSessions(kApplication, modular, visa, &classed,
                                                           &resource, attributes);
  if (merged == 0) {
    hostbind::HostHandle array{};
    const int32_t built =
        catalogue_test::BuildNameArray(&array, catalogue_test::RowsOf(classed, 1),
                                       catalogue_test::RowsOf(resource, 1), input.Flag());
    if (built == 0) {
      const standin::ArrayView view = standin::ReadArray(array);
      if (!view.exists || view.count < 2 ||
          static_cast<size_t>(view.count) > view.slotCapacity) {
        Fail("malformed array");
      }
    }
    if (array) standin::ReleaseAsHost(array);
  }
  const std::string faults = standin::FaultReport();
  if (!faults.empty()) Fail("host faults: " + faults);
  if (!standin::LiveHandles().empty()) Fail("handles left behind");
  return 0;
}
