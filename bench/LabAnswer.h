// The answer a request must give on the minimal host, worked out from the lab the
// catalogues hold, the host's open sessions and the control, the straightforward way and
// without the system's request code: each list filtered by the control, each session
// sorted by the first source that holds its base name (logical names, devices, VISA
// names, else none), the rows named like a session marked open and the other sessions
// added, each group in natural order, then the separators and the two closing rows.
// The benchmark checks every timed answer against it, row by row through a digest of
// the rows in order, so that no case is timed on an answer it does not claim to give.
//
// The labs' names differ ignoring case, so the natural order leaves no two rows free to
// stand either way; the order is the one of catalogue::NaturalCompare.
#pragma once

#include "bench/Lab.h"
#include "hostbind/HostData.h"
#include "tools/host/LeanHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ExpectedAnswer {
  // The rows as the host holds them (a name with or without the open glyph, or an
  // identifier), their names views of the lab's and the sessions': valid while both live.
  std::vector<standin::lean::Row> rows;
  uint64_t digest = 0;
  // "25,750 names, 1,500 open; 100,000 VISA names, 4,000 open".
  std::string summary;
};

// `displayFilter` as the control's attribute (0x1000 names, 0x2000 VISA names).
ExpectedAnswer ExpectAnswer(const Lab& lab, const std::vector<standin::Session>& sessions,
                            uint32_t displayFilter);

// The digest of an answer's rows in order, as ExpectedAnswer::digest is made.
uint64_t AnswerDigest(hostbind::HostHandle array);

// "" when the answer is the expected one, else where it first differs.
std::string AnswerDifference(hostbind::HostHandle array, const ExpectedAnswer& expected);

}  // namespace bench
