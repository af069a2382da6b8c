// The VISA resource catalogue: one walk of the library's name list, replaced as a whole
// only when the walk ends without a failing read. A walk stops at the bound of a source
// however many names the library announced.
//
// The list lives on the library's resource manager, which a release may clean up while
// the walk goes on. The walk is a use of the manager (backend/ResourceManager.h), so the
// clean-up never runs under one of its calls: it runs as the walk lets go. A walk that
// finds a clean-up asked for stops at its next call, closes its list while the manager
// still stands, keeps the old catalogue and is wanted again.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"
#include "catalogue/SourceBound.h"
#include "diagnostics/CutTrace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

// Closes the library's name list when the walk ends, however it ends.
class NameListCloser {
 public:
  NameListCloser(const backend::VisaNameWalk& walk, uint32_t list) : walk_(walk), list_(list) {}
  NameListCloser(const NameListCloser&) = delete;
  NameListCloser& operator=(const NameListCloser&) = delete;
  ~NameListCloser() { walk_.Close(list_); }  // its result tells nothing the walk needs

 private:
  const backend::VisaNameWalk& walk_;
  uint32_t list_;
};

}  // namespace

int32_t RefreshVisaNames(bool* abandoned) {
  // Given up: the catalogue keeps what it held, and no status tells of it.
  const auto giveUp = [abandoned] {
    if (abandoned != nullptr) *abandoned = true;
    return 0;
  };
  if (abandoned != nullptr) *abandoned = false;
  if (backend::VisaEntries().IviIni_GetNumberOfVisaNames.Get() == nullptr) {
    VisaResourceCatalogue().Clear();
    return 0;
  }

  const backend::VisaNameWalk walk;
  if (walk.Stopped()) return giveUp();
  int32_t count = 0;
  uint32_t list = 0;
  LibraryText first;
  int32_t status = walk.First(&count, first.Buffer(), &list, -1);
  if (status != 0) return status;  // no list was made, so none is closed

  // A successful first call always carries a name, whatever the count says; a walk
  // stops at the bound, and what it read by then stands.
  const int32_t names = std::max(EntriesToRead(count), int32_t{1});
  if (names < count) diagnostics::TraceCut(diagnostics::Source::VisaNames, count, names);
  std::vector<ResourceEntry> entries;
  entries.reserve(RoomFor(names));
  {
    const NameListCloser closer(walk, list);
    entries.emplace_back(first.Text());
    for (int32_t index = 1; index < names; ++index) {
      if (walk.Stopped()) return giveUp();
      LibraryText name;
      status = walk.Next(list, name.Buffer(), -1);
      if (status != 0) break;
      entries.emplace_back(name.Text());
    }
  }

  if (status != 0) return status;
  // A clean-up asked for after the last name leaves the list read whole: it stands.
  VisaResourceCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
