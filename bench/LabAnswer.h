// Whether a request's answer on the minimal host shows what the lab and its control ask
// for: the names group holds exactly the lab's logical names and devices that the
// control's type class lets through, the VISA group exactly the lab's VISA names, and
// each group marks as many rows open as the lab has sessions on the names it shows.
// The order of the rows is not looked at here (the tests hold it); the benchmark uses
// this to show that each case it times answers the list it claims to.
#pragma once

#include "bench/Lab.h"
#include "hostbind/HostData.h"

#include <string>

namespace bench {

struct AnswerCheck {
  bool matches = false;
  // What the answer shows ("25,750 names, 1,250 open; ..."), and where it differs from
  // the lab when it does.
  std::string summary;
};

AnswerCheck CheckAnswer(hostbind::HostHandle array, const Lab& lab);

}  // namespace bench
