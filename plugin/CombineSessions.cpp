#include "plugin/CombineSessions.h"

#include "catalogue/NameIndex.h"

namespace plugin {
namespace {

using catalogue::NameIndex;

template <typename List>
void Combine(List* list, const List& sessions) {
  if (sessions.empty()) return;
  // Room for every session up front: the index holds views of the names in the list.
  list->reserve(list->size() + sessions.size());
  // The list's names, the appended sessions included as they come.
  NameIndex listed(*list);
  // Names that some session found in the list. A name is listed before its first hit
  // and no entry of a listed name is ever appended, so the entries of a hit name are
  // exactly the entries of that name in the final list.
  NameIndex hits;
  for (const auto& session : sessions) {
    if (listed.Contains(session.name)) {
      hits.Add(session.name, 0);
    } else {
      list->push_back(session);
      listed.Add(list->back().name, list->size() - 1);
    }
  }
  for (auto& entry : *list) {
    if (hits.Contains(entry.name)) entry.open = 1;
  }
}

}  // namespace

void CombineSessions(catalogue::NameEntryList* list, const catalogue::NameEntryList& sessions) {
  Combine(list, sessions);
}

void CombineSessions(catalogue::ResourceEntryList* list,
                     const catalogue::ResourceEntryList& sessions) {
  Combine(list, sessions);
}

}  // namespace plugin
