// The request as hosts meet it (`request_floor_bench --cases`), and the first answer
// after loading (`--first-answer`), on the minimal host.
//
// `--cases` runs each case of RequestFloorCases.cpp at each lab size (Lab.h) it fits: a
// case is a lab, a control and the states its requests go through in turns (the host's
// open sessions, and for a refresh the lab the catalogues are refreshed to, untimed,
// before each request). Each state's floor (RequestFloor.h) is built from that state's
// own answer, and each state's answer is worked out from the lab (LabAnswer.h). Then the
// request, the forwarded floor and the direct floor of the case are timed in turns, the
// floors going through the states as the requests do; every timed answer is checked
// against its state's expected rows, in order, by digest.
//
// For each case and size it prints
//   figure request/CASE/SIZE ratio=R direct=D allocations=N   (natively)
//   figure wine/CASE/SIZE ratio=R direct=D                    (the Windows build)
// (R the request over the forwarded floor, D over the direct floor, N the allocations of
// one counted request of the case), an "@case" line for the plot, and after all sizes a
// growth line per case: "growth request/CASE steps=.. request=.. forwarded=..
// over-forwarded=..". A failed check prints "problem ..." and the program ends with 1
// once all figures are out.
//
// `--cases CASE... SIZE...` runs only the cases and sizes ("1k", "10k", "100k") named.
//
// `--first-answer` times the first request past the warm-up at the largest size, served
// that lab from the start, in a process of its own ("figure request/first-answer/SIZE
// ms=T"; scripts/bench.sh runs it several times).
#pragma once

#include "hostbind/HostData.h"

#include <string_view>
#include <vector>

namespace bench {

// `only`: the names of the cases and sizes to run; no case, or no size, means all.
int RunRequestCases(hostbind::VariantRef warmUpAttributes,
                    const std::vector<std::string_view>& only = {});
int RunFirstAnswer(hostbind::VariantRef attributes);

}  // namespace bench
