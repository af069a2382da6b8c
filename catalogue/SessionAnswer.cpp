#include "catalogue/SessionAnswer.h"

#include "hostbind/HostFunctions.h"

#include <utility>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::HostStatus;
using hostbind::VariantRef;

// One string attribute of a session, appended to `text`; `found` is false when the host
// answered with no handle.
HostStatus ReadSessionText(VariantRef session, hostbind::PStr key, std::string* text, bool* found) {
  hostbind::UniqueHostHandle handle;
  *found = false;
  const HostStatus status = hostbind::KdVariantPStrGetStringAttr(&session, key, &handle);
  if (status != hostbind::kHostDone) return status;
  return hostbind::AppendHostText(text, found, std::move(handle));
}

// Reads one text of a session into the answer's text; false when the element ends here.
bool ReadInto(VariantRef session, hostbind::PStr key, AnswerRead* answer, SessionRead* read,
              size_t* begin, uint32_t* size) {
  bool found = false;
  *begin = answer->texts.size();
  read->status = ReadSessionText(session, key, &answer->texts, &found);
  if (read->status != hostbind::kHostDone || !found) return false;
  // The host's text is taken as far as its first NUL, so the text holds none.
  *size = static_cast<uint32_t>(answer->texts.size() - *begin);
  answer->texts.push_back('\0');
  return true;
}

void ReadSession(VariantRef session, AnswerRead* answer) {
  SessionRead read;
  read.complete =
      ReadInto(session, hostbind::kNameKey, answer, &read, &read.nameBegin, &read.nameSize) &&
      ReadInto(session, hostbind::kBaseNameKey, answer, &read, &read.baseBegin, &read.baseSize);
  answer->readInFull = answer->readInFull && read.complete && read.status == hostbind::kHostDone;
  answer->sessions.push_back(read);
}

}  // namespace

void ReadAnswer(HostHandle sessions, AnswerRead* answer) {
  // An array without a block is no array: no open sessions, as a null one.
  const int32_t count = sessions.HasBlock() ? hostbind::NameArrayCount(sessions) : 0;
  for (int32_t index = 0; index < count; ++index) {
    ReadSession(hostbind::NameArrayElement(sessions, static_cast<size_t>(index)), answer);
  }
}

}  // namespace catalogue
