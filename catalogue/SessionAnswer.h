// The host's answer of open sessions, read in the order of the host's calls before
// anything is looked up (the merge's first step, OpenSessionMerge.h). Each session's
// name and base name are texts of one string, each followed by a NUL, so that the
// answer can be compared with a remembered one as a whole and the lists made from it
// copy only what they keep.
#pragma once

#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// One session as the host answered for it: the element's status and where its name
// and base name stand in the answer's text.
struct SessionRead {
  hostbind::HostStatus status = hostbind::kHostDone;
  bool complete = false;  // both texts were there
  size_t nameBegin = 0;
  size_t baseBegin = 0;
  uint32_t nameSize = 0;
  uint32_t baseSize = 0;
};

struct AnswerRead {
  std::vector<SessionRead> sessions;
  std::string texts;
  bool readInFull = true;  // every session read with status 0 and both texts

  std::string_view Name(const SessionRead& read) const {
    return std::string_view(texts).substr(read.nameBegin, read.nameSize);
  }
  std::string_view BaseName(const SessionRead& read) const {
    return std::string_view(texts).substr(read.baseBegin, read.baseSize);
  }
  void clear() {
    sessions.clear();
    texts.clear();
    readInFull = true;
  }
};

// Reads every session of the host's session array (none when it is null or has no
// block, or its count is 0 or less) into
// `answer`, which is empty on entry. The array stays the host's. A failed read fails
// its element; a read that gives no text only leaves the session out.
void ReadAnswer(hostbind::HostHandle sessions, AnswerRead* answer);

}  // namespace catalogue
