// The open-sessions room, third job: the lists of the last answer that was read well,
// remembered for the requests after it. An answer that brings the same sessions while
// the same catalogue lists stand is served by these lists again, and a host that says
// its sessions are unchanged gets them too. The shared value and its rules: beside the
// remembered sessions in OpenSessionMerge.h.
#pragma once

#include "catalogue/OpenSessionMerge.h"
#include "catalogue/SessionAnswer.h"
#include "catalogue/SessionSort.h"

#include <memory>

namespace catalogue {

// The remembered lists, or null before the first answer read well.
std::shared_ptr<const SessionLists> Remembered();
void Remember(std::shared_ptr<const SessionLists> lists);

// Whether `lists` were made from this very answer on these very lists: then they are
// what sorting the answer again would make (SessionLists::SortedOn says when a list
// counts as the same).
bool MadeFrom(const SessionLists& lists, const AnswerRead& answer, const SourceLists& sources);

}  // namespace catalogue
