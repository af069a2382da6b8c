// The modular-instrument catalogue: the shared session is replaced, then the catalogue
// is emptied and refilled in place, device by device, on the modular-instrument task's
// thread (nobody reads it while that task is busy).
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"

#include <algorithm>

namespace catalogue {
namespace {

constexpr int32_t kDeviceName = 0;
constexpr int32_t kDevicePrefix = 4;

// One attribute reading: a probe for the size, then the fill with at most the buffer's
// size. A negative probe (a failing one) becomes 0, so that the library is never told
// of a buffer larger than the real one; the results are not examined otherwise.
LibraryText ReadDeviceAttribute(int32_t index, int32_t attribute) {
  const backend::BackendState& state = backend::Backend();
  LibraryText text;
  const auto read =
      state.modular.zoModInst_GetInstalledDeviceAttributeViString.load(std::memory_order_acquire);
  if (read == nullptr) return text;
  const uint32_t session = state.modInstSession.load(std::memory_order_acquire);
  const int32_t probe = read(session, index, attribute, 0, nullptr);
  read(session, index, attribute, std::clamp(probe, int32_t{0}, LibraryText::Size()),
       text.Buffer());
  return text;
}

}  // namespace

int32_t RefreshModularInstruments() {
  int32_t count = 0;
  // Closes the old session and opens a new one, all under the session lock; returns 0
  // with count 0 when the library is not bound.
  const int32_t status =
      backend::ReplaceModularSession(&count, backend::WhenNoSession::Open);
  if (status != 0) return status;

  Catalogue<NameEntry>& catalogue = ModularInstrumentCatalogue();
  catalogue.Clear();
  for (int32_t index = 0; index < count; ++index) {
    const LibraryText name = ReadDeviceAttribute(index, kDeviceName);
    const LibraryText prefix = ReadDeviceAttribute(index, kDevicePrefix);
    // A device has no class of its own here: its prefix stands for both.
    catalogue.Append(NameEntry(name.Text(), 0, prefix.Text(), prefix.Text()));
  }
  return 0;
}

}  // namespace catalogue
