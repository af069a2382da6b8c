// The modular-instrument catalogue: the shared session is replaced, then the devices
// are read one by one on the modular-instrument task's thread and the new list is
// published at the end. The walk holds its session for its whole length, so the
// session is never closed under a reading; when the session was closed or replaced
// meanwhile (a release, IviIni_CloseIniFile, a device count), the walk stops, the
// catalogue keeps what it held and the refresh is wanted again. A session that
// announces more devices than the bound is read up to the bound.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"
#include "catalogue/SourceBound.h"
#include "diagnostics/CutTrace.h"

#include <utility>

namespace catalogue {
namespace {

constexpr int32_t kDeviceName = 0;
constexpr int32_t kDevicePrefix = 4;

// One attribute reading, told at most the buffer's size; its result is not examined.
LibraryText ReadAttribute(const backend::SessionLease& session, int32_t index,
                          int32_t attribute) {
  LibraryText text;
  backend::ReadDeviceAttribute(session, index, attribute, text.Buffer(), LibraryText::Size());
  return text;
}

}  // namespace

int32_t RefreshModularInstruments(bool* abandoned) {
  // Given up: the catalogue keeps what it held, and no status tells of it.
  const auto giveUp = [abandoned] {
    if (abandoned != nullptr) *abandoned = true;
    return 0;
  };
  if (abandoned != nullptr) *abandoned = false;
  int32_t count = 0;
  backend::SessionLease session;
  // Closes the old session (or leaves that to its last user) and opens a new one;
  // returns 0 with count 0 when the library is not bound.
  const int32_t status =
      backend::ReplaceModularSession(&count, backend::WhenNoSession::Open, &session);
  if (status != 0) return status;

  const int32_t devices = EntriesToRead(count);
  if (devices < count) {
    diagnostics::TraceCut(diagnostics::Source::ModularInstruments, count, devices);
  }
  NameEntryList entries;
  entries.reserve(RoomFor(devices));
  for (int32_t index = 0; index < devices; ++index) {
    if (!session.IsCurrent()) return giveUp();
    const LibraryText name = ReadAttribute(session, index, kDeviceName);
    const LibraryText prefix = ReadAttribute(session, index, kDevicePrefix);
    // A device has no class of its own here: its prefix stands for both.
    entries.emplace_back(name.Text(), prefix.Text(), prefix.Text());
  }
  // A session replaced after the last device may show other devices: read them again.
  if (devices > 0 && !session.IsCurrent()) return giveUp();
  ModularInstrumentCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
