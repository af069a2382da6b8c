#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests): natively the natural-order
# sort (Google Benchmark), a forwarded host call against a direct call (Google
# Benchmark), the name-list request on the minimal host against the floor of its host
# calls, and the request on the stand-in host; under Wine the natural-order sort beside
# StrCmpLogicalW, the forwarded call and the same two request programs in the Windows
# build. Then it writes the request figures as a markdown fragment
# (docs/performance-figures.md) and draws request time against lab size
# (docs/request-growth.png) with gnuplot. Figures and how to read them:
# docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages=()
installed libbenchmark-dev || packages+=(libbenchmark-dev)
# Any gnuplot will do; Debian's smallest is gnuplot-nox.
command -v gnuplot >/dev/null || packages+=(gnuplot-nox)
if [ ${#packages[@]} -gt 0 ]; then
  echo "Installing: ${packages[*]}"
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq "${packages[@]}" \
    >/dev/null
fi

native=${BENCH_NATIVE_DIR:-build/bench}
windows=${BENCH_WINDOWS_DIR:-build/bench-windows}
jobs=${BENCH_JOBS:-2}
figures_md=${BENCH_FIGURES:-docs/performance-figures.md}
plot_png=${BENCH_PLOT:-docs/request-growth.png}

# Native, optimised; the tests' request harness comes with BUILD_TESTING.
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVINAMES_BENCHMARKS=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build "$native" -j "$jobs" --target natural_order_bench forwarding_bench \
  request_floor_bench name_list_request_bench
# Windows, as the DLL is shipped (RelWithDebInfo).
cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIVINAMES_BENCHMARKS=ON >/dev/null
cmake --build "$windows" -j "$jobs" --target natural_order_wine_bench \
  forwarding_wine_bench request_floor_bench name_list_request_bench

# Every program's output goes to the terminal and to this log; the request programs'
# figure lines ("@kind ...") are taken from it afterwards.
log="$native/bench-output.txt"
: >"$log"
run() {
  "$@" 2>&1 | tr -d '\r' | tee -a "$log"
}
started="$(date -u '+%Y-%m-%d %H:%M UTC')"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "== native: natural order (Google Benchmark, medians of interleaved repetitions)"
run "$native"/natural_order_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.5
echo "== native: forwarded host call (Google Benchmark, medians of interleaved repetitions)"
run "$native"/forwarding_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2
echo "== native: name-list request on the minimal host against its floor"
run "$native"/request_floor_bench
echo "== native: name-list request on the stand-in host"
run "$native"/name_list_request_bench

export WINEPREFIX="$PWD/$windows/wineprefix" WINEDEBUG=-all DISPLAY= \
  WINEDLLOVERRIDES="winedbg.exe=d"
mkdir -p "$WINEPREFIX"
# One wineserver for all programs, started with its output away from our pipe.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1
echo "== Wine: natural order"
run wine "$windows"/natural_order_wine_bench.exe
echo "== Wine: forwarded host call"
run wine "$windows"/forwarding_wine_bench.exe
echo "== Wine: name-list request on the minimal host against its floor"
run wine "$windows"/request_floor_bench.exe
echo "== Wine: name-list request on the stand-in host"
run wine "$windows"/name_list_request_bench.exe
wineserver -k || true
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

figures="$native/request-figures.txt"
grep '^@' "$log" >"$figures"
machine="$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'))"
awk -v mode=markdown -v started="$started" -v machine="$machine" \
  -v load="$load_before at the start, $load_after at the end" \
  -f bench/request_figures.awk "$figures" >"$figures_md"
awk -v mode=plot -f bench/request_figures.awk "$figures" >"$native/request-growth.dat"
gnuplot -e "data='$native/request-growth.dat'; output='$plot_png'" bench/plot_request.gp
echo "== figures: $figures_md, plot: $plot_png"
cat "$figures_md"
