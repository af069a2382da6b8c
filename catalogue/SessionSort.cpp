#include "catalogue/SessionSort.h"

#include "catalogue/PublishedList.h"
#include "catalogue/ReusePool.h"

#include <string_view>
#include <utility>

namespace catalogue {
namespace {

// What the look-up pass found for one session.
struct Found {
  SessionKind kind = SessionKind::Unread;
  // A classed session: the class and prefix of the entry of its base name (views into
  // the catalogue list, or into the earlier sessions a session was taken from).
  std::string_view driverClass;
  std::string_view driverPrefix;
  PerSource<NameGroup> groups;
  bool named = false;  // named like its base name, ignoring case
  uint64_t baseHash = 0;  // as the published lists look the base name up
};

void TakeClass(const NameEntry& entry, Found* found) {
  found->kind = SessionKind::Classed;
  found->driverClass = entry.driverClass;
  found->driverPrefix = entry.driverPrefix;
}

// Looks one session up. The first list that knows its base name sorts it (the logical
// names, then the modular instruments: classed; the VISA names: resource; else other).
// Its name is looked up in the lists whose rows it will mark: the logical and modular
// lists for a classed or other session, the VISA list for a resource session. A session
// is mostly named like its base name, ignoring case: then one look-up serves both.
void LookUp(std::string_view name, std::string_view base, uint64_t baseHash,
            const Snapshot& snapshot, Found* found) {
  const uint64_t nameHash = found->named ? baseHash : PublishedList<NameEntry>::HashOf(name);
  PerSource<NameGroup> baseGroups;
  NameGroup& logical = baseGroups[Source::Logical];
  NameGroup& modular = baseGroups[Source::Modular];
  NameGroup& visa = baseGroups[Source::Visa];
  logical = snapshot.logical->GroupOrNone(base, baseHash);
  if (logical.Known()) {
    TakeClass(snapshot.logical->Entries()[logical.first], found);
  } else {
    modular = snapshot.modular->GroupOrNone(base, baseHash);
    if (modular.Known()) {
      TakeClass(snapshot.modular->Entries()[modular.first], found);
    } else {
      visa = snapshot.visa->GroupOrNone(base, baseHash);
      found->kind = visa.Known() ? SessionKind::Resource : SessionKind::Other;
    }
  }
  const bool named = found->named;
  if (found->kind == SessionKind::Resource) {
    found->groups[Source::Visa] = named ? visa : snapshot.visa->GroupOrNone(name, nameHash);
    return;
  }
  // Where the base name was not asked for (a later list), the name is looked up too.
  found->groups[Source::Logical] =
      named ? logical : snapshot.logical->GroupOrNone(name, nameHash);
  found->groups[Source::Modular] = named && !logical.Known()
                                       ? modular
                                       : snapshot.modular->GroupOrNone(name, nameHash);
}

// The earlier session noted under a base name, or null.
const SessionRef* EarlierNamed(const SortedSessions& earlier, std::string_view base,
                               uint64_t baseHash) {
  return earlier.byBase.Find(base, baseHash, [&earlier](SessionRef session) {
    return earlier.At(session).baseName;
  });
}

// For many sessions in a row, as PublishedList's fetches: the slot of a base name in the
// earlier sessions' table, and then the session it leads to. Always inlined, as those
// are.
[[gnu::always_inline]] inline void FetchEarlierSession(const SortedSessions& earlier,
                                                       uint64_t hash) {
  if (const SessionRef* session = earlier.byBase.FirstCandidate(hash)) {
    __builtin_prefetch(&earlier.At(*session));
  }
}

// What an earlier session on the same base name found, when the earlier sessions were
// sorted on the same lists and both sessions are named like their base names.
bool TakeEarlier(const SortedSessions& earlier, std::string_view base, uint64_t baseHash,
                 Found* found) {
  const SessionRef* noted = EarlierNamed(earlier, base, baseHash);
  if (noted == nullptr) return false;
  const OpenSession& session = earlier.At(*noted);
  found->kind = noted->kind;
  found->driverClass = session.driverClass;
  found->driverPrefix = session.driverPrefix;
  found->groups = session.groups;
  return true;
}

OpenSession SessionOf(const Found& found, const SessionRead& read, const std::string& texts) {
  OpenSession session;
  session.name = std::string_view(texts).substr(read.nameBegin, read.nameSize);
  session.baseName = std::string_view(texts).substr(read.baseBegin, read.baseSize);
  session.groups = found.groups;
  return session;
}

}  // namespace

hostbind::HostStatus SortBySource(const AnswerRead& answer, const Snapshot& snapshot,
                                  const SortedSessions* earlier,
                                  std::shared_ptr<const SortedSessions>* sorted) {
  const size_t count = answer.sessions.size();
  const bool takeEarlier =
      earlier != nullptr && !earlier->byBase.empty() && snapshot.Is(earlier->sortedOn);

  // Every session is looked up first, many at a time; then the sessions are sorted with
  // their kinds known, so that a sort takes the same few allocations at any size. The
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
          earlier->byBase.FetchSlot(hash);
        } else {
          snapshot.logical->FetchSlot(hash);
          snapshot.visa->FetchSlot(hash);
        }
      },
      [&](size_t k) {
        const uint64_t hash = found[k].baseHash;
        if (takeEarlier) {
          FetchEarlierSession(*earlier, hash);
        } else {
          snapshot.logical->FetchNamed(hash);
          snapshot.visa->FetchNamed(hash);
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
        LookUp(name, base, one.baseHash, snapshot, &one);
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
  if (named > 0) made->byBase.Reserve(named);
  made->classed.reserve(counts[static_cast<size_t>(SessionKind::Classed)]);
  made->resource.reserve(counts[static_cast<size_t>(SessionKind::Resource)]);
  made->other.reserve(counts[static_cast<size_t>(SessionKind::Other)]);
  // The views point into `texts`, which never grows past the room reserved here.
  std::string& texts = made->texts;
  texts.reserve(answer.texts.size() + classBytes);
  texts.assign(answer.texts);
  made->answerBytes = texts.size();

  for (size_t k = 0; k < count; ++k) {
    const Found& one = found[k];
    if (one.kind == SessionKind::Unread) continue;
    OpenSession session = SessionOf(one, answer.sessions[k], texts);
    if (one.kind == SessionKind::Classed) {
      const size_t classBegin = texts.size();
      texts.append(one.driverClass).append(one.driverPrefix);
      session.driverClass = std::string_view(texts).substr(classBegin, one.driverClass.size());
      session.driverPrefix = std::string_view(texts).substr(
          classBegin + one.driverClass.size(), one.driverPrefix.size());
    }
    std::vector<OpenSession>& list = made->Of(one.kind);
    if (one.named) {
      // A later answer finds this session by its base name (SortedSessions::byBase).
      made->byBase.Add(one.baseHash, SessionRef{one.kind, static_cast<uint32_t>(list.size())});
    }
    list.push_back(session);
  }
  made->readInFull = answer.readInFull;
  for (const Source source : kSources) made->sortedOn[source] = snapshot.IdentityOf(source);
  *sorted = std::move(made);
  return hostbind::kHostDone;
}

}  // namespace catalogue
