// One forwarded host call with its slot filled (hostbind::PStrCmp), against a direct
// call of the same host function through a function pointer, on one thread and on
// eight at once. The forwarded call runs with the host module found by search on every
// call (argument named = 0, as when the host names none) and with it named first
// through SetKDRTModule (named = 1); the direct call does not depend on it.
#include "bench/ForwardedKeys.h"
#include "hostbind/HostFunctions.h"
#include "hostbind/HostSettings.h"
#include "platform/Platform.h"
#include "tools/host/ExportTable.h"

#include <benchmark/benchmark.h>

namespace {

void SetHostModule(const benchmark::State& state) {
  // Every thread stores the same value before its loop; the timing starts after all.
  SetKDRTModule(state.range(0) != 0 ? platform::MainModule() : nullptr);
}

void Forwarded(benchmark::State& state) {
  SetHostModule(state);
  hostbind::PStrCmp(bench::kForwardLeft, bench::kForwardRight);  // fills the slot
  for (auto _ : state) {
    benchmark::DoNotOptimize(hostbind::PStrCmp(bench::kForwardLeft, bench::kForwardRight));
  }
}

void Direct(benchmark::State& state) {
  PStrCmpFunction direct = standin::ProgramExports().PStrCmp;
  for (auto _ : state) {
    // The pointer counts as changed on every turn: an indirect call each time.
    benchmark::DoNotOptimize(direct);
    benchmark::DoNotOptimize(direct(bench::kForwardLeft.bytes, bench::kForwardRight.bytes));
  }
}

BENCHMARK(Direct)->ArgName("named")->Arg(1)->Threads(1)->Threads(8);
BENCHMARK(Forwarded)->ArgName("named")->Arg(0)->Arg(1)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
