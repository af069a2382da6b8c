#include "catalogue/OpenSessionMerge.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Filters.h"
#include "catalogue/ReusePool.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"
#include "platform/Mutex.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::VariantRef;

constexpr uint32_t kOpenSessionQuery = 1;

// The remembered answer: one lock for the three lists together, so that a reader never
// sees the classed sessions of one answer beside the resource sessions of another; it
// guards only the copy or swap of the pointer, never a host call. This toolchain's
// mutex cannot be constant-initialised, so the pair is made at first use (safely against
// concurrent first use); it goes when the system is unloaded.
class RememberedAnswer {
 public:
  std::shared_ptr<const SessionLists> Get() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return lists_;
  }
  void Set(std::shared_ptr<const SessionLists> lists) EXCLUDES(lock_) {
    {
      platform::MutexLock hold(lock_);
      lists_.swap(lists);
    }
    // `lists` now holds the old answer, released here outside the lock.
  }

 private:
  mutable platform::Mutex lock_;
  std::shared_ptr<const SessionLists> lists_ GUARDED_BY(lock_);  // null until the first
};

RememberedAnswer& TheRemembered() {
  static RememberedAnswer remembered;
  return remembered;
}

std::shared_ptr<const SessionLists> Remembered() { return TheRemembered().Get(); }
void Remember(std::shared_ptr<const SessionLists> lists) { TheRemembered().Set(std::move(lists)); }

// One string attribute of a session, appended to `text`; `found` is false when the host
// answered with no handle.
int32_t ReadSessionText(VariantRef session, hostbind::PStr key, std::string* text,
                        bool* found) {
  HostHandle handle{};
  *found = false;
  const int32_t status = hostbind::KdVariantPStrGetStringAttr(&session, key, &handle);
  if (status != 0) return status;
  return hostbind::AppendHostText(text, found, &handle);
}

// The lists a base name is looked up in, in the order in which they are asked (each
// finds the first entry of that name in its source order), held for the answer.
struct SourceLists : MergeSources {
  // Each list as an identity, and as a pointer that tells whether it still lives.
  const void* At(int k) const {
    return k == 0 ? static_cast<const void*>(logical.get())
                  : k == 1 ? static_cast<const void*>(modular.get()) : visa.get();
  }
  std::weak_ptr<const void> AliveAt(int k) const {
    return k == 0 ? std::weak_ptr<const void>(logical)
                  : k == 1 ? std::weak_ptr<const void>(modular) : std::weak_ptr<const void>(visa);
  }
};

// One session as the host answered for it: the element's status and where its name
// and base name stand in the answer's text (each text followed by a NUL there).
struct SessionRead {
  int32_t status = 0;
  bool complete = false;  // both texts were there
  size_t nameBegin = 0;
  size_t baseBegin = 0;
  uint64_t baseHash = 0;
};

// The texts of one host answer, read in the order of the host's calls.
struct AnswerRead {
  std::vector<SessionRead> sessions;
  std::string texts;
  bool whole = true;  // every session read with status 0 and both texts

  std::string_view Text(size_t begin) const { return std::string_view(texts.c_str() + begin); }
  void clear() {
    sessions.clear();
    texts.clear();
    whole = true;
  }
};

// Reads one text of a session into the answer's text; false when the element ends here.
bool ReadInto(VariantRef session, hostbind::PStr key, AnswerRead* answer, SessionRead* read,
              size_t* begin) {
  bool found = false;
  *begin = answer->texts.size();
  read->status = ReadSessionText(session, key, &answer->texts, &found);
  if (read->status != 0 || !found) return false;
  answer->texts.push_back('\0');
  return true;
}

// Reads one session's name and base name. A failed read fails the element; a read that
// gives no text only leaves it out.
void ReadSession(VariantRef session, AnswerRead* answer) {
  SessionRead read;
  read.complete = ReadInto(session, hostbind::kNameKey, answer, &read, &read.nameBegin) &&
                  ReadInto(session, hostbind::kBaseNameKey, answer, &read, &read.baseBegin);
  if (read.complete) read.baseHash = PublishedList<NameEntry>::HashOf(answer->Text(read.baseBegin));
  answer->whole = answer->whole && read.complete && read.status == 0;
  answer->sessions.push_back(read);
}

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

// Whether `lists` were made from this very answer on these very lists: then they are
// what sorting the answer again would make. A list counts as the same only while it is
// alive (or is the one empty list, which always is), so a new list at the address of a
// freed one is never taken for it.
bool MadeFrom(const SessionLists& lists, const AnswerRead& answer, const SourceLists& sources) {
  if (!answer.whole || lists.answer != answer.texts) return false;
  for (int k = 0; k < 3; ++k) {
    if (lists.sources[k] != sources.At(k)) return false;
    const bool empty = sources.At(k) == &EmptyNameEntries() ||
                       sources.At(k) == &EmptyResourceEntries();
    if (!empty && lists.sourcesAlive[k].expired()) return false;
  }
  return true;
}

// The host's answer sorted into lists; only the last element's status decides. The
// host is asked for every session first, in order, and the base names are looked up
// afterwards, many at a time. An answer that the remembered lists were made from, on
// the same catalogue lists, is served by them again.
int32_t SortSessions(HostHandle sessions, const SourceLists& sources,
                     std::shared_ptr<const SessionLists>* sorted) {
  const int32_t count = sessions ? hostbind::NameArrayCount(sessions) : 0;
  // Leased from one answer to the next, so that reading an answer of the same size again
  // takes no new memory.
  static ReusePool<AnswerRead> pool;
  ReusePool<AnswerRead>::Lease lease(pool);
  AnswerRead& answer = *lease;
  for (int32_t index = 0; index < count; ++index) {
    ReadSession(hostbind::NameArrayElement(sessions, static_cast<size_t>(index)), &answer);
  }
  if (const auto remembered = Remembered(); remembered && MadeFrom(*remembered, answer, sources)) {
    *sorted = remembered;
    return 0;
  }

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

// The sessions as the control's attributes let them through; sessions on names in no
// source are shown whatever the filters say.
void Show(std::shared_ptr<const SessionLists> lists, ShownSessions* shown,
          VariantRef attributes) {
  FilterNameEntries(lists->classed, &shown->classed, attributes);
  FilterResourceEntries(lists->resource, &shown->resource, attributes);
  for (const NameEntry& entry : lists->other) shown->classed.push_back(&entry);
  shown->lists = std::move(lists);
}

}  // namespace

int32_t MergeOpenSessions(uint32_t applicationReference, const MergeSources& merged,
                          ShownSessions* shown, VariantRef attributes) {
  HostHandle sessions{};
  const int32_t query = hostbind::GetIOControlOpenSessionsEx(
      applicationReference, hostbind::kControlType, attributes, kOpenSessionQuery, &sessions);
  if (query != 0 && query != hostbind::kHostKeepRemembered) return query;
  try {
    std::shared_ptr<const SessionLists> lists;
    if (query == 0) {
      // The session array stays the host's: the merge only reads it.
      const SourceLists sources{merged};
      const int32_t status = SortSessions(sessions, sources, &lists);
      if (status != 0) return hostbind::AnswerForHostFailure(status);
      // This merge shows what it made itself, whatever another request remembers next.
      Remember(lists);
    } else {
      lists = Remembered();
    }
    if (lists) Show(std::move(lists), shown, attributes);
  } catch (const std::bad_alloc&) {
    // What was remembered stays as it was; half-filled outputs would mislead.
    *shown = ShownSessions{};
    return hostbind::kAnswerOutOfMemory;
  }
  return 0;
}

int32_t MergeOpenSessions(uint32_t applicationReference, const NameEntryList& modularSource,
                          const ResourceEntryList& visaSource, NameEntryList* classedOut,
                          ResourceEntryList* resourceOut, VariantRef attributes) {
  ShownSessions shown;
  int32_t status = 0;
  try {
    const auto modular = std::make_shared<const PublishedList<NameEntry>>(modularSource);
    const auto visa = std::make_shared<const PublishedList<ResourceEntry>>(visaSource);
    status = MergeOpenSessions(applicationReference,
                               {LogicalNameCatalogue().Current(), modular, visa}, &shown,
                               attributes);
    for (const NameEntry* entry : shown.classed) classedOut->push_back(*entry);
    for (const ResourceEntry* entry : shown.resource) resourceOut->push_back(*entry);
  } catch (const std::bad_alloc&) {
    classedOut->clear();
    resourceOut->clear();
    return hostbind::kAnswerOutOfMemory;
  }
  return status;
}

}  // namespace catalogue
