// The process-wide source catalogues: the logical names of the configuration store, the
// installed modular-instrument devices and the VISA resource names.
//
// A Catalogue is a list that any thread may read and that its one refresher writes.
// Every access goes through its lock, held only for the copy or the change itself, so
// that a reader never sees a list half replaced. The catalogues are made when the system
// is loaded and destroyed when it is unloaded.
#pragma once

#include "catalogue/NameEntry.h"

#include <mutex>
#include <utility>
#include <vector>

namespace catalogue {

template <typename Entry>
class Catalogue {
 public:
  constexpr Catalogue() = default;
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  std::vector<Entry> Snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
  }
  void Replace(std::vector<Entry> entries) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.swap(entries);
  }
  void Clear() { Replace({}); }
  void Append(Entry entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(std::move(entry));
  }

 private:
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
};

Catalogue<NameEntry>& LogicalNameCatalogue();
Catalogue<NameEntry>& ModularInstrumentCatalogue();
Catalogue<ResourceEntry>& VisaResourceCatalogue();

// Rebuild one catalogue from its source through the bound back-end entry points; each
// returns 0 or the status of the back-end call that ended it.
int32_t RefreshLogicalNames();
int32_t RefreshModularInstruments();
int32_t RefreshVisaNames();

}  // namespace catalogue
