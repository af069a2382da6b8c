#include "plugin/CombineSessions.h"

#include <string>
#include <unordered_set>

namespace plugin {
namespace {

// The key under which names equal ignoring case meet: only 'A' to 'Z' are folded.
std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

template <typename List>
void Combine(List* list, const List& sessions) {
  if (sessions.empty()) return;
  // Names of the entries the list holds before any session is appended.
  std::unordered_set<std::string> entryNames;
  entryNames.reserve(list->size());
  for (const auto& entry : *list) entryNames.insert(FoldedName(entry.name));

  std::unordered_set<std::string> sessionNames;
  sessionNames.reserve(sessions.size());
  for (const auto& session : sessions) {
    std::string folded = FoldedName(session.name);
    // A session named like an entry, or like a session appended before it, marks that
    // entry open (an appended session is open already) and adds no row.
    const bool matchesEntry = entryNames.count(folded) != 0;
    const bool isNew = sessionNames.insert(std::move(folded)).second;
    if (!matchesEntry && isNew) list->push_back(session);
  }
  const size_t originalCount = list->size();
  for (size_t i = 0; i < originalCount; ++i) {
    auto& entry = (*list)[i];
    if (sessionNames.count(FoldedName(entry.name)) != 0) entry.open = 1;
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
