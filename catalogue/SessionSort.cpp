#include "catalogue/SessionSort.h"

#include "catalogue/PublishedList.h"
#include "hostbind/HostStatus.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace catalogue {
namespace {

// Sorts one session into the new lists by its base name; the first source that knows
// the base name wins. Returns the element's status.
int32_t SortSession(const SessionRead& read, const AnswerRead& answer,
                    const SourceLists& sources, SessionLists* lists) noexcept
try {
  if (!read.complete) return read.status;
  std::string name(answer.Text(read.nameBegin));
  const std::string_view baseName = answer.Text(read.baseBegin);
  for (const PublishedList<NameEntry>* source : {sources.logical.get(), sources.modular.get()}) {
    if (const NameEntry* entry = source->FirstNamed(baseName, read.baseHash)) {
      lists->classed.emplace_back(std::move(name), 1, entry->driverClass, entry->driverPrefix);
      return 0;
    }
  }
  if (sources.visa->FirstNamed(baseName, read.baseHash) != nullptr) {
    lists->resource.emplace_back(std::move(name), 1);
    return 0;
  }
  lists->other.emplace_back(std::move(name));
  return 0;
} catch (const std::bad_alloc&) {
  // Like a name that cannot be copied: this session is left out (appends either happen
  // whole or not at all), and it fails the merge only as the last element.
  return hostbind::kHostOutOfMemory;
}

}  // namespace

const void* SourceLists::At(int k) const {
  return k == 0 ? static_cast<const void*>(logical.get())
                : k == 1 ? static_cast<const void*>(modular.get()) : visa.get();
}

std::weak_ptr<const void> SourceLists::AliveAt(int k) const {
  return k == 0 ? std::weak_ptr<const void>(logical)
                : k == 1 ? std::weak_ptr<const void>(modular) : std::weak_ptr<const void>(visa);
}

int32_t SortBySource(const AnswerRead& answer, const SourceLists& sources,
                     std::shared_ptr<const SessionLists>* sorted) {
  auto lists = std::make_shared<SessionLists>();
  lists->classed.reserve(answer.sessions.size());
  int32_t status = 0;
  LookUpAhead(
      answer.sessions.size(),
      // Most base names are logical names; the other sources are asked less often.
      [&](size_t k) { sources.logical->FetchSlot(answer.sessions[k].baseHash); },
      [&](size_t k) { sources.logical->FetchNamed(answer.sessions[k].baseHash); },
      [&](size_t k) { status = SortSession(answer.sessions[k], answer, sources, lists.get()); });
  if (status != 0) return status;
  if (answer.whole) {
    lists->answer = answer.texts;
    for (int k = 0; k < 3; ++k) {
      lists->sources[k] = sources.At(k);
      lists->sourcesAlive[k] = sources.AliveAt(k);
    }
  }
  *sorted = std::move(lists);
  return 0;
}

}  // namespace catalogue
