#include "catalogue/OpenSessionMerge.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Filters.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::OwnedText;
using hostbind::VariantRef;

constexpr uint32_t kOpenSessionQuery = 1;

// Null until the first answer is remembered.
constinit std::shared_ptr<const SessionLists> gRemembered;

// One lock for the three lists together, so that a reader never sees the classed
// sessions of one answer beside the resource sessions of another; it guards only the
// copy or swap of the pointer, never a host call. This toolchain's std::mutex cannot be
// constant-initialised, so it is made at first use (safely against concurrent first use).
std::mutex& RememberedLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const SessionLists> Remembered() {
  std::lock_guard<std::mutex> hold(RememberedLock());
  return gRemembered;
}

void Remember(std::shared_ptr<const SessionLists> lists) {
  {
    std::lock_guard<std::mutex> hold(RememberedLock());
    gRemembered.swap(lists);
  }
  // `lists` now holds the old answer, released here outside the lock.
}

// One string attribute of a session as owned text; status 0 with null text when the
// host answers with no handle.
int32_t ReadSessionText(VariantRef session, hostbind::PStr key, OwnedText* text) {
  HostHandle handle{};
  const int32_t status = hostbind::KdVariantPStrGetStringAttr(&session, key, &handle);
  if (status != 0) return status;
  return hostbind::TakeHostText(text, &handle);
}

// The three sources a base name is looked up in, in the order in which they are asked;
// each finds the first entry of that name in its source order.
struct Sources {
  const PublishedList<NameEntry>& logical;
  const PublishedList<NameEntry>& modular;
  const PublishedList<ResourceEntry>& visa;
};

// One session as the host answered for it: the element's status and its two texts.
struct SessionRead {
  int32_t status = 0;
  OwnedText name;
  OwnedText baseName;
  uint64_t baseHash = 0;
};

// Reads one session's name and base name. A failed read fails the element; a read that
// gives no text only leaves it out.
SessionRead ReadSession(VariantRef session) {
  SessionRead read;
  read.status = ReadSessionText(session, hostbind::kNameKey, &read.name);
  if (read.status != 0 || !read.name) return read;
  read.status = ReadSessionText(session, hostbind::kBaseNameKey, &read.baseName);
  if (read.status == 0 && read.baseName) {
    read.baseHash = PublishedList<NameEntry>::HashOf(read.baseName.get());
  }
  return read;
}

// Sorts one session into the new lists by its base name; the first source that knows
// the base name wins. Returns the element's status.
int32_t SortSession(const SessionRead& read, const Sources& sources, SessionLists* lists) noexcept
try {
  if (read.status != 0 || !read.name || !read.baseName) return read.status;
  std::string name(read.name.get());
  const std::string_view baseName(read.baseName.get());
  for (const PublishedList<NameEntry>* source : {&sources.logical, &sources.modular}) {
    if (const NameEntry* entry = source->FirstNamed(baseName, read.baseHash)) {
      lists->classed.emplace_back(std::move(name), 1, entry->driverClass, entry->driverPrefix);
      return 0;
    }
  }
  if (sources.visa.FirstNamed(baseName, read.baseHash) != nullptr) {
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

// The host's answer sorted into new lists; only the last element's status decides. The
// host is asked for every session first, in order, and the base names are looked up
// afterwards, many at a time.
int32_t SortSessions(HostHandle sessions, const PublishedList<NameEntry>& modularSource,
                     const PublishedList<ResourceEntry>& visaSource, SessionLists* lists) {
  const int32_t count = sessions ? hostbind::NameArrayCount(sessions) : 0;
  if (count <= 0) return 0;
  std::vector<SessionRead> reads;
  for (int32_t index = 0; index < count; ++index) {
    reads.push_back(ReadSession(hostbind::NameArrayElement(sessions, static_cast<size_t>(index))));
  }
  // The process-wide catalogue itself, taken once for the whole answer.
  const NameEntryView logical = LogicalNameCatalogue().Current();
  const Sources sources{*logical, modularSource, visaSource};
  int32_t status = 0;
  LookUpAhead(
      reads.size(),
      // Most base names are logical names; the other sources are asked less often.
      [&](size_t k) { sources.logical.FetchSlot(reads[k].baseHash); },
      [&](size_t k) { sources.logical.FetchNamed(reads[k].baseHash); },
      [&](size_t k) { status = SortSession(reads[k], sources, lists); });
  return status;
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

int32_t MergeOpenSessions(uint32_t applicationReference,
                          const PublishedList<NameEntry>& modularSource,
                          const PublishedList<ResourceEntry>& visaSource, ShownSessions* shown,
                          VariantRef attributes) {
  HostHandle sessions{};
  const int32_t query = hostbind::GetIOControlOpenSessionsEx(
      applicationReference, hostbind::kControlType, attributes, kOpenSessionQuery, &sessions);
  if (query != 0 && query != hostbind::kHostKeepRemembered) return query;
  try {
    std::shared_ptr<const SessionLists> lists;
    if (query == 0) {
      // The session array stays the host's: the merge only reads it.
      auto fresh = std::make_shared<SessionLists>();
      const int32_t status = SortSessions(sessions, modularSource, visaSource, fresh.get());
      if (status != 0) return hostbind::AnswerForHostFailure(status);
      lists = std::move(fresh);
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
    const PublishedList<NameEntry> modular(modularSource);
    const PublishedList<ResourceEntry> visa(visaSource);
    status = MergeOpenSessions(applicationReference, modular, visa, &shown, attributes);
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
