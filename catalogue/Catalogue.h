// The process-wide source catalogues: the logical names of the configuration store, the
// installed modular-instrument devices and the VISA resource names.
//
// A Catalogue holds its current PublishedList. A reader takes it whole, in constant
// time, and keeps it for as long as it needs; a refresh builds a new list on its own and
// publishes it in one step at its end. So a reader sees the whole list from before a
// refresh or the whole list after it, never a half-filled one, and nothing is freed
// under a reader.
//
// Shared value: `LogicalNameCatalogue`
//   Read by: the request (its own list and its merge)
//   Changed by: `RefreshLogicalNames` on a requesting thread, in a claimed rebuild
//     (`backend::RunStoreRebuild`), publishing a whole new list at its end
//   Safe because: a reader takes the whole published list, which never changes once
//     published; nothing is freed under a reader
//
// Shared value: `ModularInstrumentCatalogue`
//   Read by: the request, while `ModularInstrumentTask` is idle
//   Changed by: `RefreshModularInstruments` on the task's worker, publishing a whole new
//     list at the end of a walk whose session stayed current
//   Safe because: as for the logical names; a walk whose session was closed or
//     replaced under it publishes nothing
//
// Shared value: `VisaResourceCatalogue`
//   Read by: the request, while `VisaTask` is idle
//   Changed by: `RefreshVisaNames` on the task's worker, publishing a whole new list at
//     the end of a walk that went through
//   Safe because: as for the logical names
//
// The busy flags that tell the request whether a catalogue may be read are in
// catalogue/BackgroundTask.h. A request that finds a task idle and then reads the
// catalogue may meet a refresh that started in between: it still reads a whole list
// (the one from before that refresh), since nothing is published before a run ends.
//
// The catalogues are made when the system is loaded and destroyed when it is unloaded.
#pragma once

#include "catalogue/NameEntry.h"
#include "catalogue/PublishedList.h"

#include "platform/Mutex.h"

#include <memory>
#include <utility>
#include <vector>

namespace backend {
class StoreRebuild;
}

namespace catalogue {

template <typename Entry>
class Catalogue {
 public:
  using List = PublishedList<Entry>;

  Catalogue() = default;
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // The current list; never null (an empty list before the first refresh).
  std::shared_ptr<const List> Current() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return current_ ? current_ : EmptyView();
  }
  // The current list when it may be read, else the empty list: what a request reads of
  // a catalogue whose refresh is running.
  std::shared_ptr<const List> CurrentUnless(bool refreshing) const {
    return refreshing ? EmptyView() : Current();
  }
  // Builds the list (its order and groups) outside the lock, then publishes it. Entries
  // equal to those of the list that stands leave that list standing: a refresh that
  // finds nothing changed costs no publishing, and the requests after it keep what they
  // remembered of the list (the sessions sorted on it, their groups in it).
  void Replace(std::vector<Entry> entries) EXCLUDES(lock_) {
    const std::shared_ptr<const List> standing = Current();
    if (standing->Entries() == entries) {
      platform::MutexLock hold(lock_);
      // Unless another refresh published in between: then these entries are newer.
      if (current_ == standing) return;
    }
    std::shared_ptr<const List> list = std::make_shared<const List>(std::move(entries));
    {
      platform::MutexLock hold(lock_);
      current_.swap(list);
    }
    // `list` now holds the previous one: freed here, outside the lock, once its last
    // reader lets go.
  }
  void Clear() { Replace({}); }

  // The one empty list of this kind, for a catalogue that may not be read just now.
  static const List& Empty();

 private:
  // The empty list as a view; it owns nothing, since the empty list is never freed.
  static std::shared_ptr<const List> EmptyView() {
    return std::shared_ptr<const List>(std::shared_ptr<const List>(), &Empty());
  }

  mutable platform::Mutex lock_;
  std::shared_ptr<const List> current_ GUARDED_BY(lock_);
};

template <>
inline const PublishedList<NameEntry>& Catalogue<NameEntry>::Empty() {
  return EmptyNameEntries();
}
template <>
inline const PublishedList<ResourceEntry>& Catalogue<ResourceEntry>::Empty() {
  return EmptyResourceEntries();
}

Catalogue<NameEntry>& LogicalNameCatalogue();
Catalogue<NameEntry>& ModularInstrumentCatalogue();
Catalogue<ResourceEntry>& VisaResourceCatalogue();

// Rebuild one catalogue from its source through the bound back-end entry points; each
// returns 0 or the status of the back-end call that ended it. The logical names are
// read within one round of a claimed rebuild, after its reload when there is one (the
// form without it claims a rebuild of its own, and does nothing while another runs).
// The modular and VISA walks are given up when the session or the resource manager they
// walk on goes away under them: `abandoned` (when given) then reads true, the catalogue
// keeps what it held and the task wants another run. That is told apart from every
// status, since a library may answer any.
int32_t RefreshLogicalNames(backend::StoreRebuild& store);
int32_t RefreshLogicalNames();
int32_t RefreshModularInstruments(bool* abandoned = nullptr);
int32_t RefreshVisaNames(bool* abandoned = nullptr);

// The room a refresh reserves for the entries it is to read (at most the bound of
// catalogue/SourceBound.h): held to what a large catalogue needs, beyond which the list
// grows as it is read, so that a count the library inflated costs no memory up front.
inline constexpr int32_t kMostReservedEntries = 1 << 18;
inline size_t RoomFor(int32_t announced) {
  return static_cast<size_t>(announced < 0 ? 0
                             : announced > kMostReservedEntries ? kMostReservedEntries
                                                                : announced);
}

}  // namespace catalogue
