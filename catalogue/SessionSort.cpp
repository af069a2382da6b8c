#include "catalogue/SessionSort.h"

#include "catalogue/PublishedList.h"

#include <string_view>
#include <utility>

namespace catalogue {
namespace {

enum class Kind : uint8_t { Unread, Classed, Resource, Other };

// What the look-up pass found for one session.
struct Found {
  Kind kind = Kind::Unread;
  const NameEntry* entry = nullptr;  // a classed session: the entry of its base name
  NameGroup at[3] = {};
};

template <typename Entry>
NameGroup GroupIn(const PublishedList<Entry>& list, std::string_view name, uint64_t hash) {
  const NameGroup* group = list.Group(name, hash);
  return group == nullptr ? NameGroup{} : *group;
}

bool Known(const NameGroup& group) { return group.sortedEnd != 0; }

// Looks one session up. The first list that knows its base name sorts it (the logical
// names, then the modular instruments: classed; the VISA names: resource; else other).
// Its name is looked up in the lists whose rows it will mark: the logical and modular
// lists for a classed or other session, the VISA list for a resource session. A session
// is mostly named like its base name, ignoring case: then one look-up serves both.
Found LookUp(const SessionRead& read, const AnswerRead& answer, const SourceLists& sources) {
  Found found;
  if (!read.complete) return found;
  const std::string_view name = answer.Name(read);
  const std::string_view base = answer.BaseName(read);
  const bool named = EqualIgnoringCase(name.data(), name.size(), base.data(), base.size());
  const uint64_t nameHash = named ? read.baseHash : PublishedList<NameEntry>::HashOf(name);

  NameGroup baseAt[3];
  baseAt[0] = GroupIn(*sources.logical, base, read.baseHash);
  if (Known(baseAt[0])) {
    found.kind = Kind::Classed;
    found.entry = &sources.logical->Entries()[baseAt[0].first];
  } else {
    baseAt[1] = GroupIn(*sources.modular, base, read.baseHash);
    if (Known(baseAt[1])) {
      found.kind = Kind::Classed;
      found.entry = &sources.modular->Entries()[baseAt[1].first];
    } else {
      baseAt[2] = GroupIn(*sources.visa, base, read.baseHash);
      found.kind = Known(baseAt[2]) ? Kind::Resource : Kind::Other;
    }
  }
  if (found.kind == Kind::Resource) {
    found.at[2] = named ? baseAt[2] : GroupIn(*sources.visa, name, nameHash);
    return found;
  }
  // Where the base name was not asked for (a later list), the name is looked up too.
  found.at[0] = named ? baseAt[0] : GroupIn(*sources.logical, name, nameHash);
  found.at[1] = named && !Known(baseAt[0]) ? baseAt[1]
                                           : GroupIn(*sources.modular, name, nameHash);
  return found;
}

OpenSession SessionOf(const Found& found, const SessionRead& read, const std::string& texts) {
  OpenSession session;
  session.name = std::string_view(texts).substr(read.nameBegin, read.nameSize);
  for (int k = 0; k < 3; ++k) session.at[k] = found.at[k];
  return session;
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
  const size_t count = answer.sessions.size();
  // Every session is looked up first, many at a time; then the lists are made with
  // their room known, so that a sort takes the same few allocations at any size.
  std::vector<Found> found(count);
  int32_t status = 0;
  LookUpAhead(
      count,
      // Most base names are logical or VISA names; the modular list is asked less often.
      [&](size_t k) {
        sources.logical->FetchSlot(answer.sessions[k].baseHash);
        sources.visa->FetchSlot(answer.sessions[k].baseHash);
      },
      [&](size_t k) {
        sources.logical->FetchNamed(answer.sessions[k].baseHash);
        sources.visa->FetchNamed(answer.sessions[k].baseHash);
      },
      [&](size_t k) {
        const SessionRead& read = answer.sessions[k];
        found[k] = LookUp(read, answer, sources);
        // Only the last element's status decides.
        status = read.complete ? 0 : read.status;
      });
  if (status != 0) return status;

  auto lists = std::make_shared<SessionLists>();
  size_t counts[4] = {};
  size_t classBytes = 0;
  for (const Found& one : found) {
    ++counts[static_cast<size_t>(one.kind)];
    if (one.kind == Kind::Classed) {
      classBytes += one.entry->driverClass.size() + one.entry->driverPrefix.size();
    }
  }
  lists->classed.reserve(counts[static_cast<size_t>(Kind::Classed)]);
  lists->resource.reserve(counts[static_cast<size_t>(Kind::Resource)]);
  lists->other.reserve(counts[static_cast<size_t>(Kind::Other)]);
  // The views point into `texts`, which never grows past the room reserved here.
  std::string& texts = lists->texts;
  texts.reserve(answer.texts.size() + classBytes);
  texts.assign(answer.texts);
  lists->answerBytes = texts.size();

  for (size_t k = 0; k < count; ++k) {
    const Found& one = found[k];
    switch (one.kind) {
      case Kind::Unread: break;
      case Kind::Classed: {
        OpenSession session = SessionOf(one, answer.sessions[k], texts);
        const size_t classBegin = texts.size();
        texts.append(one.entry->driverClass).append(one.entry->driverPrefix);
        session.driverClass =
            std::string_view(texts.data() + classBegin, one.entry->driverClass.size());
        session.driverPrefix =
            std::string_view(session.driverClass.data() + session.driverClass.size(),
                             one.entry->driverPrefix.size());
        lists->classed.push_back(session);
        break;
      }
      case Kind::Resource: lists->resource.push_back(SessionOf(one, answer.sessions[k], texts)); break;
      case Kind::Other: lists->other.push_back(SessionOf(one, answer.sessions[k], texts)); break;
    }
  }
  lists->whole = answer.whole;
  for (int k = 0; k < 3; ++k) {
    lists->sources[k] = sources.At(k);
    lists->sourcesAlive[k] = sources.AliveAt(k);
  }
  *sorted = std::move(lists);
  return 0;
}

}  // namespace catalogue
