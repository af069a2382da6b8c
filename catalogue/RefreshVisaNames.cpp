// The VISA resource catalogue: one walk of the library's name list, replaced as a whole
// only when the walk ends without a failing read.
//
// The list lives on the library's resource manager, which a release may clean up while
// the walk goes on. Each call of the walk holds the manager's lock, so the clean-up
// waits for the call in progress; a walk that finds the manager cleaned up since it
// began stops there, closes nothing (its list died with the manager) and keeps the old
// catalogue.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/LibraryText.h"

#include <utility>
#include <vector>

namespace catalogue {
namespace {

// The walk's calls on one resource manager: false once that manager is gone.
class ManagerCalls {
 public:
  ManagerCalls() : generation_(backend::ResourceManagerGeneration()) {}

  template <typename Call>
  bool operator()(Call&& call) const {
    return backend::UseResourceManager(generation_, std::forward<Call>(call));
  }

 private:
  uint64_t generation_;
};

// Closes the library's name list when the walk ends, however it ends, unless the list
// went with its resource manager.
class NameListCloser {
 public:
  NameListCloser(const ManagerCalls& calls, uint32_t list) : calls_(calls), list_(list) {}
  NameListCloser(const NameListCloser&) = delete;
  NameListCloser& operator=(const NameListCloser&) = delete;
  ~NameListCloser() {
    const auto close =
        backend::Backend().visa.IviIni_CloseVisaNameList.load(std::memory_order_acquire);
    if (close == nullptr) return;
    try {
      calls_([&] { close(list_); });  // its result tells nothing the walk needs
    } catch (...) {
      // A lock that cannot be taken: the list stays open rather than the worker ending.
    }
  }

 private:
  const ManagerCalls& calls_;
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

  const ManagerCalls calls;
  int32_t count = 0;
  uint32_t list = 0;
  LibraryText first;
  int32_t status = 0;
  if (!calls([&] { status = getFirst(&count, first.Buffer(), &list); })) return kWalkAbandoned;
  if (status != 0) return status;  // no list was made, so none is closed

  std::vector<ResourceEntry> entries;
  {
    const NameListCloser closer(calls, list);
    // A successful first call always carries a name, whatever the count says.
    entries.emplace_back(first.Text(), 0);
    const auto getNext = visa.IviIni_GetNextVisaName.load(std::memory_order_acquire);
    for (int32_t index = 1; index < count && getNext != nullptr; ++index) {
      LibraryText name;
      if (!calls([&] { status = getNext(list, name.Buffer()); })) return kWalkAbandoned;
      if (status != 0) break;
      entries.emplace_back(name.Text(), 0);
    }
  }

  if (status != 0) return status;
  VisaResourceCatalogue().Replace(std::move(entries));
  return 0;
}

}  // namespace catalogue
