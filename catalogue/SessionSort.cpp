#include "catalogue/SessionSort.h"

#include "catalogue/PublishedList.h"
#include "catalogue/ReusePool.h"

#include <string_view>
#include <utility>

namespace catalogue {
namespace {

enum class Kind : uint8_t { Unread, Classed, Resource, Other };

// What the look-up pass found for one session.
struct Found {
  Kind kind = Kind::Unread;
  // A classed session: the class and prefix of the entry of its base name (views into
  // the catalogue list, or into the earlier sessions a session was taken from).
  std::string_view driverClass;
  std::string_view driverPrefix;
  NameGroup at[3] = {};
  bool named = false;  // named like its base name, ignoring case
  uint64_t baseHash = 0;  // as the published lists look the base name up
};

template <typename Entry>
NameGroup GroupIn(const PublishedList<Entry>& list, std::string_view name, uint64_t hash) {
  const NameGroup* group = list.Group(name, hash);
  return group == nullptr ? NameGroup{} : *group;
}

bool Known(const NameGroup& group) { return group.sortedEnd != 0; }

void TakeClass(const NameEntry& entry, Found* found) {
  found->kind = Kind::Classed;
  found->driverClass = entry.driverClass;
  found->driverPrefix = entry.driverPrefix;
}

// Looks one session up. The first list that knows its base name sorts it (the logical
// names, then the modular instruments: classed; the VISA names: resource; else other).
// Its name is looked up in the lists whose rows it will mark: the logical and modular
// lists for a classed or other session, the VISA list for a resource session. A session
// is mostly named like its base name, ignoring case: then one look-up serves both.
void LookUp(std::string_view name, std::string_view base, uint64_t baseHash,
            const MergeSources& sources, Found* found) {
  const uint64_t nameHash = found->named ? baseHash : PublishedList<NameEntry>::HashOf(name);
  NameGroup baseAt[3];
  baseAt[0] = GroupIn(*sources.logical, base, baseHash);
  if (Known(baseAt[0])) {
    TakeClass(sources.logical->Entries()[baseAt[0].first], found);
  } else {
    baseAt[1] = GroupIn(*sources.modular, base, baseHash);
    if (Known(baseAt[1])) {
      TakeClass(sources.modular->Entries()[baseAt[1].first], found);
    } else {
      baseAt[2] = GroupIn(*sources.visa, base, baseHash);
      found->kind = Known(baseAt[2]) ? Kind::Resource : Kind::Other;
    }
  }
  const bool named = found->named;
  if (found->kind == Kind::Resource) {
    found->at[2] = named ? baseAt[2] : GroupIn(*sources.visa, name, nameHash);
    return;
  }
  // Where the base name was not asked for (a later list), the name is looked up too.
  found->at[0] = named ? baseAt[0] : GroupIn(*sources.logical, name, nameHash);
  found->at[1] = named && !Known(baseAt[0]) ? baseAt[1]
                                            : GroupIn(*sources.modular, name, nameHash);
}

constexpr uint32_t kListShift = 30;

// The sessions of one kind, of sorted sessions or of sessions being sorted.
template <typename Sessions>
auto& ListOf(Sessions& sessions, Kind kind) {
  return kind == Kind::Classed    ? sessions.classed
         : kind == Kind::Resource ? sessions.resource
                                  : sessions.other;
}

const OpenSession& EarlierSession(const SortedSessions& earlier, uint32_t session) {
  return ListOf(earlier, static_cast<Kind>(session >> kListShift))
      [(session & ((1u << kListShift) - 1)) - 1];
}

// For many sessions in a row, as PublishedList's fetches: the slot of a base name in the
// earlier sessions' index, and then the session it leads to. Always inlined, as those are:
// a call that only prefetches is dropped as a call without effect.
[[gnu::always_inline]] inline void FetchEarlierSlot(const SortedSessions& earlier, uint64_t hash) {
  __builtin_prefetch(&earlier.byBase[hash & (earlier.byBase.size() - 1)]);
}
[[gnu::always_inline]] inline void FetchEarlierSession(const SortedSessions& earlier,
                                                       uint64_t hash) {
  const SortedSessions::ByBase& slot = earlier.byBase[hash & (earlier.byBase.size() - 1)];
  if (slot.session != 0) __builtin_prefetch(&EarlierSession(earlier, slot.session));
}

// What an earlier session on the same base name found, when the earlier sessions were
// sorted on the same lists and both sessions are named like their base names.
bool TakeEarlier(const SortedSessions& earlier, std::string_view base, uint64_t baseHash,
                 Found* found) {
  const size_t mask = earlier.byBase.size() - 1;
  const auto check = static_cast<uint32_t>(baseHash >> 32);
  for (size_t index = baseHash & mask; earlier.byBase[index].session != 0;
       index = (index + 1) & mask) {
    const SortedSessions::ByBase& slot = earlier.byBase[index];
    if (slot.check != check) continue;
    const OpenSession& session = EarlierSession(earlier, slot.session);
    if (!EqualIgnoringCase(session.baseName.data(), session.baseName.size(), base.data(),
                           base.size())) {
      continue;
    }
    found->kind = static_cast<Kind>(slot.session >> kListShift);
    found->driverClass = session.driverClass;
    found->driverPrefix = session.driverPrefix;
    for (int k = 0; k < 3; ++k) found->at[k] = session.at[k];
    return true;
  }
  return false;
}

// Notes a session named like its base name for the answers after this one.
void NoteByBase(SortedSessions* sessions, Kind kind, size_t index, uint64_t baseHash) {
  const size_t mask = sessions->byBase.size() - 1;
  size_t at = baseHash & mask;
  while (sessions->byBase[at].session != 0) at = (at + 1) & mask;
  sessions->byBase[at] = {
      static_cast<uint32_t>(baseHash >> 32),
      static_cast<uint32_t>(kind) << kListShift | static_cast<uint32_t>(index + 1)};
}

OpenSession SessionOf(const Found& found, const SessionRead& read, const std::string& texts) {
  OpenSession session;
  session.name = std::string_view(texts).substr(read.nameBegin, read.nameSize);
  session.baseName = std::string_view(texts).substr(read.baseBegin, read.baseSize);
  for (int k = 0; k < 3; ++k) session.at[k] = found.at[k];
  return session;
}

}  // namespace

const void* MergeSources::At(int k) const {
  return k == 0 ? static_cast<const void*>(logical.get())
                : k == 1 ? static_cast<const void*>(modular.get()) : visa.get();
}

std::weak_ptr<const void> MergeSources::AliveAt(int k) const {
  return k == 0 ? std::weak_ptr<const void>(logical)
                : k == 1 ? std::weak_ptr<const void>(modular) : std::weak_ptr<const void>(visa);
}

bool MergeSources::Sorted(const SortedSessions& sessions) const {
  for (int k = 0; k < 3; ++k) {
    if (!sessions.SortedOn(k, At(k))) return false;
  }
  return true;
}

hostbind::HostStatus SortBySource(const AnswerRead& answer, const MergeSources& sources,
                                  const SortedSessions* earlier,
                                  std::shared_ptr<const SortedSessions>* sorted) {
  const size_t count = answer.sessions.size();
  const bool takeEarlier =
      earlier != nullptr && !earlier->byBase.empty() && sources.Sorted(*earlier);

  // Every session is looked up first, many at a time; then the sessions are sorted with
  // their room known, so that a sort takes the same few allocations at any size. The
  // look-up results are leased from one sort to the next (a list this size would
  // otherwise be fresh memory for every new answer), and the base names are hashed only
  // here, as an answer served by the remembered sessions needs no hash.
  static ReusePool<std::vector<Found>> pool;
  ReusePool<std::vector<Found>>::Lease lease(pool);
  std::vector<Found>& found = *lease;
  found.resize(count);
  for (size_t k = 0; k < count; ++k) {
    if (answer.sessions[k].complete) {
      found[k].baseHash = PublishedList<NameEntry>::HashOf(answer.BaseName(answer.sessions[k]));
    }
  }
  hostbind::HostStatus status = hostbind::kHostDone;
  LookUpAhead(
      count,
      // What an earlier session found, when it can be taken; else the lists, where most
      // base names are logical or VISA names (the modular list is asked less often).
      [&](size_t k) {
        const uint64_t hash = found[k].baseHash;
        if (takeEarlier) {
          FetchEarlierSlot(*earlier, hash);
        } else {
          sources.logical->FetchSlot(hash);
          sources.visa->FetchSlot(hash);
        }
      },
      [&](size_t k) {
        const uint64_t hash = found[k].baseHash;
        if (takeEarlier) {
          FetchEarlierSession(*earlier, hash);
        } else {
          sources.logical->FetchNamed(hash);
          sources.visa->FetchNamed(hash);
        }
      },
      [&](size_t k) {
        const SessionRead& read = answer.sessions[k];
        // Only the last element's status decides.
        status = read.complete ? hostbind::kHostDone : read.status;
        if (!read.complete) return;
        const std::string_view name = answer.Name(read);
        const std::string_view base = answer.BaseName(read);
        Found& one = found[k];
        one.named = EqualIgnoringCase(name.data(), name.size(), base.data(), base.size());
        if (takeEarlier && one.named && TakeEarlier(*earlier, base, one.baseHash, &one)) return;
        LookUp(name, base, one.baseHash, sources, &one);
      });
  if (status != hostbind::kHostDone) return status;

  auto made = std::make_shared<SortedSessions>();
  size_t counts[4] = {};
  size_t classBytes = 0;
  size_t named = 0;
  for (const Found& one : found) {
    ++counts[static_cast<size_t>(one.kind)];
    classBytes += one.driverClass.size() + one.driverPrefix.size();
    named += one.named;
  }
  // Sessions beyond what an index can say are simply not noted.
  if (named > 0 && count < (size_t{1} << kListShift)) {
    size_t capacity = 16;
    while (capacity < 2 * named) capacity *= 2;
    made->byBase.resize(capacity);
  }
  made->classed.reserve(counts[static_cast<size_t>(Kind::Classed)]);
  made->resource.reserve(counts[static_cast<size_t>(Kind::Resource)]);
  made->other.reserve(counts[static_cast<size_t>(Kind::Other)]);
  // The views point into `texts`, which never grows past the room reserved here.
  std::string& texts = made->texts;
  texts.reserve(answer.texts.size() + classBytes);
  texts.assign(answer.texts);
  made->answerBytes = texts.size();

  for (size_t k = 0; k < count; ++k) {
    const Found& one = found[k];
    if (one.kind == Kind::Unread) continue;
    OpenSession session = SessionOf(one, answer.sessions[k], texts);
    if (one.kind == Kind::Classed) {
      const size_t classBegin = texts.size();
      texts.append(one.driverClass).append(one.driverPrefix);
      session.driverClass = std::string_view(texts).substr(classBegin, one.driverClass.size());
      session.driverPrefix = std::string_view(texts).substr(
          classBegin + one.driverClass.size(), one.driverPrefix.size());
    }
    std::vector<OpenSession>& list = ListOf(*made, one.kind);
    if (one.named && !made->byBase.empty()) {
      NoteByBase(made.get(), one.kind, list.size(), one.baseHash);
    }
    list.push_back(session);
  }
  made->whole = answer.whole;
  for (int k = 0; k < 3; ++k) {
    made->sources[k] = sources.At(k);
    made->sourcesAlive[k] = sources.AliveAt(k);
  }
  *sorted = std::move(made);
  return hostbind::kHostDone;
}

}  // namespace catalogue
