// The logical-name catalogue: rebuilt from the configuration store on the requesting
// thread, replaced as a whole only when the read of the last name succeeded. A store
// that announces more names than the bound, or whose names pass the bound of their text,
// is read up to the bound; a name longer than a name may be is left out.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"
#include "catalogue/SourceBound.h"
#include "diagnostics/CutTrace.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

// The four texts read for one name, cleared together: one clearing of the four buffers
// costs less than four of one each.
struct EntryTexts {
  LibraryText vi;
  LibraryText driver;
  LibraryText driverClass;
  LibraryText prefix;
};

}  // namespace

int32_t RefreshLogicalNames(backend::StoreRebuild& store) {
  int32_t status = store.OpenIfNone();
  if (status != 0) return status;

  int32_t count = 0;
  status = store.CountLogicalNames(&count, 0);
  if (status != 0) return status;

  const int32_t read = EntriesToRead(count);
  if (read < count) diagnostics::TraceCut(diagnostics::Source::LogicalNames, count, read);
  std::vector<NameEntry> entries;
  // Growing the list as it is read would move every entry built so far, again and again.
  entries.reserve(RoomFor(read));
  size_t nameText = 0;
  for (int32_t index = 1; index <= read; ++index) {
    const char* libraryName = nullptr;
    // A library is bound with all its entry points or none, and an unbound one counts
    // no names, so this read is there whenever the loop runs.
    const int32_t previous = status;
    status = store.NthLogicalName(index, &libraryName, -1);
    // A name that cannot be read is left out; a success without a name is no name either.
    if (status != 0 || libraryName == nullptr) continue;
    // The library's string is copied at once, as far as its NUL, within the bounds of a
    // name and of the store's text: a million names of any length must not exhaust the
    // host.
    const size_t length = strnlen(libraryName, kMostNameBytes + 1);
    if (length > kMostNameBytes) continue;
    if (nameText + length > kMostNameTextBytes) {
      // Read up to the name before, whose read decides as the last one's does.
      diagnostics::TraceCut(diagnostics::Source::LogicalNames, count, index - 1);
      status = previous;
      break;
    }
    nameText += length;
    std::string name(libraryName, length);

    EntryTexts texts;
    store.LogicalNameVI(name.c_str(), texts.vi.Buffer(), LibraryText::Size());
    store.VIDriver(texts.vi.AsInput(), texts.driver.Buffer(), LibraryText::Size());
    store.DriverClass(texts.driver.AsInput(), texts.driverClass.Buffer(), LibraryText::Size());
    store.DriverPrefix(texts.driver.AsInput(), texts.prefix.Buffer(), LibraryText::Size());
    entries.emplace_back(std::move(name), texts.driverClass.Text(), texts.prefix.Text());
  }

  // The last name's read decides (the last one read, when the store was cut): a store
  // that failed at its end keeps the old list.
  if (status != 0) return status;
  LogicalNameCatalogue().Replace(std::move(entries));
  return 0;
}

int32_t RefreshLogicalNames() {
  int32_t status = 0;
  backend::RunStoreRebuild([&](backend::StoreRebuild& store) { status = RefreshLogicalNames(store); });
  return status;
}

}  // namespace catalogue
