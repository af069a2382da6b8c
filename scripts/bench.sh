#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests): natively the natural-order
# sort (Google Benchmark), a forwarded host call against a direct call (Google
# Benchmark) and the name-list request on the stand-in host; under Wine the natural-order
# sort beside StrCmpLogicalW, the forwarded call and the same request in the Windows build.
# Figures and how to read them: docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "Installing: libbenchmark-dev"
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq libbenchmark-dev >/dev/null
fi

native=${BENCH_NATIVE_DIR:-build/bench}
windows=${BENCH_WINDOWS_DIR:-build/bench-windows}
jobs=${BENCH_JOBS:-2}

# Native, optimised; the tests' request harness comes with BUILD_TESTING.
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVINAMES_BENCHMARKS=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build "$native" -j "$jobs" --target natural_order_bench forwarding_bench \
  name_list_request_bench
# Windows, as the DLL is shipped (RelWithDebInfo).
cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIVINAMES_BENCHMARKS=ON >/dev/null
cmake --build "$windows" -j "$jobs" --target natural_order_wine_bench \
  forwarding_wine_bench name_list_request_bench

echo "== native: natural order (Google Benchmark, medians of interleaved repetitions)"
"$native"/natural_order_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.5
echo "== native: forwarded host call (Google Benchmark, medians of interleaved repetitions)"
"$native"/forwarding_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2
echo "== native: name-list request"
"$native"/name_list_request_bench

export WINEPREFIX="$PWD/$windows/wineprefix" WINEDEBUG=-all DISPLAY= \
  WINEDLLOVERRIDES="winedbg.exe=d"
mkdir -p "$WINEPREFIX"
# One wineserver for both programs, started with its output away from our pipe.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1
echo "== Wine: natural order"
wine "$windows"/natural_order_wine_bench.exe
echo "== Wine: forwarded host call"
wine "$windows"/forwarding_wine_bench.exe
echo "== Wine: name-list request"
wine "$windows"/name_list_request_bench.exe
wineserver -k || true
