// The request as hosts use it (`request_floor_bench --cases`), and the first answer
// after loading (`--first-answer`), on the minimal host.
//
// `--cases` serves two labs (Lab.h) at each size: the plain lab, and the narrowed lab
// (modular instruments, and a control whose type class narrows the list). On each it
// times three cases, in turns with both floors of that lab's request (RequestFloor.h):
//  - `same`: the same open sessions on every request;
//  - `changing`: the host's sessions differ from one request to the next (two sets of
//    the same size on the same base names, named apart, in turns);
//  - `after-refresh`: the first request after the catalogues were refreshed (the logical
//    and the VISA names, and the modular instruments where the lab has any), untimed,
//    before each timed request.
// For each it prints "figure PREFIX/CASE/SIZE ratio=R direct=R2 allocations=N" (PREFIX
// `request` for the plain lab, `narrowed` for the other; R over the forwarded floor, R2
// over the direct one; the allocations of one counted request of the case) and an
// "@case" figure line for the plot; after a lab's sizes, its growth per tenfold step, a
// line per case: "growth PREFIX/CASE steps=1k-10k,10k-100k request=A,B forwarded=C,D
// direct=E,F over-forwarded=+X%,+Y%" (the request's growth, both floors' growth, and how
// far the request's exceeds the forwarded floor's).
//
// What each case answers is checked, not assumed: at each size both floors must make
// the request's host calls, and each case's counted answer must show the lab as its
// control asks (LabAnswer.h). A failed check prints "problem ..." and the program ends
// with 1 once all figures are out.
//
// `--first-answer` times the first request past the warm-up at the largest size, served
// that lab from the start, in a process of its own ("figure request/first-answer/SIZE
// ms=T"; scripts/bench.sh runs it several times).
#pragma once

#include "hostbind/HostData.h"

namespace bench {

int RunRequestCases(hostbind::VariantRef warmUpAttributes);
int RunFirstAnswer(hostbind::VariantRef attributes);

}  // namespace bench
