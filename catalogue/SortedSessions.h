// The sessions of one host answer, sorted by where their base names were found
// (SessionSort.h), with what a later answer needs to be served by them again. Never
// changed once made, so any number of requests read them without a lock while they hold
// them (remembered, RememberedSessions.h; shown, OpenSessionMerge.h).
#pragma once

#include "catalogue/ListIdentity.h"
#include "catalogue/NameTable.h"
#include "catalogue/OpenSession.h"
#include "catalogue/SessionTerms.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct SortedSessions {
  std::vector<OpenSession> classed;
  std::vector<OpenSession> resource;
  std::vector<OpenSession> other;

  // The answer's texts (every session's name and base name, each followed by a NUL),
  // then the classes and prefixes the classed sessions carry: the sessions' views
  // point in here.
  std::string texts;
  size_t answerBytes = 0;  // the answer's part of `texts`
  // Every session was read in full (SessionAnswer.h): an answer that brings the same
  // texts while the same lists stand is served by these sessions again.
  bool readInFull = false;
  // The lists of the snapshot the sessions were sorted on, which their groups refer to.
  PerSource<ListIdentity> sortedOn;
  // The sessions named like their base names (ignoring case), by base name: a later
  // answer sorted on the same lists takes what such a session found (its kind, class and
  // groups) for a session on the same base name, instead of looking it up again. Empty
  // when no session was noted.
  NameTable<SessionRef> byBase;

  std::string_view AnswerText() const { return std::string_view(texts).substr(0, answerBytes); }
  // The sessions of one kind (no session is of kind Unread).
  std::vector<OpenSession>& Of(SessionKind kind) {
    return kind == SessionKind::Classed    ? classed
           : kind == SessionKind::Resource ? resource
                                           : other;
  }
  const std::vector<OpenSession>& Of(SessionKind kind) const {
    return kind == SessionKind::Classed    ? classed
           : kind == SessionKind::Resource ? resource
                                           : other;
  }
  const OpenSession& At(SessionRef session) const { return Of(session.kind)[session.index]; }
  // Whether `list` is still the list of `source` these sessions were sorted on, so that
  // their groups in it hold (ListIdentity::Is).
  bool SortedOn(Source source, const void* list) const;
};

}  // namespace catalogue
