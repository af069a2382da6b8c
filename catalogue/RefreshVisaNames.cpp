// The VISA resource catalogue: one walk of the library's name list, replaced as a whole
// only when the walk ends without a failing read.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"

#include <utility>
#include <vector>

namespace catalogue {
namespace {

// Closes the library's name list when the walk ends, however it ends.
class NameListCloser {
 public:
  explicit NameListCloser(uint32_t list) : list_(list) {}
  NameListCloser(const NameListCloser&) = delete;
  NameListCloser& operator=(const NameListCloser&) = delete;
  ~NameListCloser() {
    const auto close =
        backend::Backend().visa.IviIni_CloseVisaNameList.load(std::memory_order_acquire);
    if (close != nullptr) close(list_);  // its result tells nothing the walk needs
  }

 private:
  uint32_t list_;
};

}  // namespace

int32_t RefreshVisaNames() {
  const backend::VisaEntryPoints& visa = backend::Backend().visa;
  const auto getFirst = visa.IviIni_GetNumberOfVisaNames.load(std::memory_order_acquire);
  if (getFirst == nullptr) {
    VisaResourceCatalogue().Clear();
    return 0;
  }

  int32_t count = 0;
  uint32_t list = 0;
  LibraryText first;
  int32_t status = getFirst(&count, first.Buffer(), &list);
  if (status != 0) return status;  // no list was made, so none is closed

  std::vector<ResourceEntry> entries;
  {
    const NameListCloser closer(list);
    // A successful first call always carries a name, whatever the count says.
    entries.emplace_back(first.Text(), 0);
    const auto getNext = visa.IviIni_GetNextVisaName.load(std::memory_order_acquire);
    for (int32_t index = 1; index < count && getNext != nullptr; ++index) {
      LibraryText name;
      status = getNext(list, name.Buffer());
      if (status != 0) break;
      entries.emplace_back(name.Text(), 0);
    }
  }

  if (status != 0) return status;
  VisaResourceCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
