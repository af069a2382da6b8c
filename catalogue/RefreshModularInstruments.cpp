// The modular-instrument catalogue: the shared session is replaced, then the devices
// are read one by one on the modular-instrument task's thread and the new list is
// published at the end. Each device is read with the session held open; when the
// session was closed or replaced under the walk (a release, IviIni_CloseIniFile, a
// device count), the walk stops and the catalogue keeps what it held, so no entry is
// ever made from a reading on a closed session.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"

#include <algorithm>
#include <utility>

namespace catalogue {
namespace {

constexpr int32_t kDeviceName = 0;
constexpr int32_t kDevicePrefix = 4;

// One attribute reading: a probe for the size, then the fill with at most the buffer's
// size. A negative probe (a failing one) becomes 0, so that the library is never told
// of a buffer larger than the real one; the results are not examined otherwise.
LibraryText ReadDeviceAttribute(uint32_t session, int32_t index, int32_t attribute) {
  LibraryText text;
  const auto read = backend::Backend().modular.zoModInst_GetInstalledDeviceAttributeViString.load(
      std::memory_order_acquire);
  if (read == nullptr) return text;
  const int32_t probe = read(session, index, attribute, 0, nullptr);
  read(session, index, attribute, std::clamp(probe, int32_t{0}, LibraryText::Size()),
       text.Buffer());
  return text;
}

}  // namespace

int32_t RefreshModularInstruments() {
  int32_t count = 0;
  backend::ModularSession walked;
  // Closes the old session and opens a new one, all under the session lock; returns 0
  // with count 0 when the library is not bound.
  const int32_t status =
      backend::ReplaceModularSession(&count, backend::WhenNoSession::Open, &walked);
  if (status != 0) return status;

  NameEntryList entries;
  for (int32_t index = 0; index < count; ++index) {
    LibraryText name;
    LibraryText prefix;
    const bool stillOpen = backend::UseModularSession(walked, [&](uint32_t session) {
      name = ReadDeviceAttribute(session, index, kDeviceName);
      prefix = ReadDeviceAttribute(session, index, kDevicePrefix);
    });
    if (!stillOpen) return kWalkAbandoned;
    // A device has no class of its own here: its prefix stands for both.
    entries.emplace_back(name.Text(), 0, prefix.Text(), prefix.Text());
  }
  ModularInstrumentCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
