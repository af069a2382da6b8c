// What a program sets the stand-in host up with, in whichever mode it links: the
// control's attribute variant and the sessions that the host holds open. The full host
// (HostStandIn.h) and the lean host (LeanHost.h) each define these, so one description
// of a case drives either.
#pragma once

#include "hostbind/HostData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The control's attribute variant with a display filter and a type class, each only
// when given; it lives as long as the host's state (until Reset in the full host, for
// the program's life in the lean one).
hostbind::VariantRef MakeControlAttributes(std::optional<uint32_t> displayFilter,
                                           std::optional<std::string> typeClass = std::nullopt);

// One session that the host holds open, as its variant answers.
struct Session {
  std::optional<std::string> name;      // the "n" attribute; absent when nullopt
  std::optional<std::string> baseName;  // the "orig" attribute; absent when nullopt
  bool nullName = false;  // the name read answers 0 with a null handle (name ignored)
};
// From now on GetIOControlOpenSessionsEx answers `status` with an array of these
// sessions in the NameArray layout, which the host keeps (the array is written whatever
// the status, so that a test can check that a failing answer's array is ignored).
void SetOpenSessions(const std::vector<Session>& sessions, int32_t status = 0);

}  // namespace standin
