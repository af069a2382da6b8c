// The logical-name catalogue: rebuilt from the configuration store on the requesting
// thread, replaced as a whole only when the read of the last name succeeded.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/ConfigurationHandle.h"
#include "catalogue/LibraryText.h"

#include <string>
#include <utility>
#include <vector>

namespace catalogue {

int32_t OpenConfigurationIfNone(const std::lock_guard<std::mutex>&) {
  backend::BackendState& state = backend::Backend();
  // Acquire on both loads: an entry point is called only after what its binder stored.
  if (state.configHandle.load(std::memory_order_acquire) != nullptr) return 0;
  const auto open = state.config.IviIni_OpenIniFile.load(std::memory_order_acquire);
  if (open == nullptr) return 0;
  IviConfigHandle opened = nullptr;
  const int32_t status = open(nullptr, &opened);
  // Whatever the library wrote stands, as if it had written configHandle itself; a
  // failed open leaves it 0. Release: readers on other threads see a complete handle.
  state.configHandle.store(opened, std::memory_order_release);
  return status;
}

int32_t RefreshLogicalNames() {
  backend::BackendState& state = backend::Backend();
  const backend::ConfigurationEntryPoints& config = state.config;
  // Held for the whole rebuild, so that the release entry point cannot close the
  // handle while the rebuild still reads through it.
  const std::lock_guard<std::mutex> hold(state.configHandleLock);

  int32_t status = OpenConfigurationIfNone(hold);
  if (status != 0) return status;
  const IviConfigHandle handle = state.configHandle.load(std::memory_order_acquire);

  int32_t count = 0;
  if (const auto getCount = config.IviIni_GetNumberOfLogicalNames.load(std::memory_order_acquire)) {
    status = getCount(handle, &count);
    if (status != 0) return status;
  }

  const auto getName = config.IviIni_GetNthLogicalName.load(std::memory_order_acquire);
  const auto getVI = config.IviIni_GetLogicalNameVI.load(std::memory_order_acquire);
  const auto getDriver = config.IviIni_GetVIDriver.load(std::memory_order_acquire);
  const auto getClass = config.IviIni_GetDriverClass.load(std::memory_order_acquire);
  const auto getPrefix = config.IviIni_GetDriverPrefix.load(std::memory_order_acquire);

  std::vector<NameEntry> entries;
  for (int32_t index = 1; index <= count && getName != nullptr; ++index) {
    const char* libraryName = nullptr;
    status = getName(handle, index, &libraryName);
    // A name that cannot be read is left out; a success without a name is no name either.
    if (status != 0 || libraryName == nullptr) continue;
    std::string name(libraryName);  // the library's string is copied at once

    LibraryText vi, driver, driverClass, prefix;
    if (getVI != nullptr) getVI(handle, name.c_str(), vi.Buffer(), vi.Size());
    if (getDriver != nullptr) getDriver(handle, vi.AsInput(), driver.Buffer(), driver.Size());
    if (getClass != nullptr) {
      getClass(handle, driver.AsInput(), driverClass.Buffer(), driverClass.Size());
    }
    if (getPrefix != nullptr) getPrefix(handle, driver.AsInput(), prefix.Buffer(), prefix.Size());
    entries.emplace_back(std::move(name), 0, driverClass.Text(), prefix.Text());
  }

  // The last name's read decides: a store that failed at its end keeps the old list.
  if (status != 0) return status;
  LogicalNameCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
