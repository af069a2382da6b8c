#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests). Everything a run writes goes
# under build/ (the native build folder, build/bench by default); a run leaves the
# checkout as it was. `bash scripts/bench.sh docs` is the one command that copies the
# last run's figures and plots into docs/. Figures and how to read them:
# docs/performance.md.
#
# `bash scripts/bench.sh` (all): natively the natural-order sort (Google Benchmark), a
# forwarded host call against a direct call (Google Benchmark), the name-list request on
# the minimal host against the floor of its host calls, the request as hosts meet it
# (the cases of `request`, below) and the request on the stand-in host; under Wine the
# natural-order sort beside StrCmpLogicalW, the forwarded call and the same request
# programs in the Windows build; then the wait benchmark (below). It writes the request
# figures as a markdown fragment (performance-figures.md), draws request time against
# lab size (request-growth.png) and the cases (request-cases.png) with gnuplot.
#
# `bash scripts/bench.sh request`: the request as hosts meet it, natively and under
# Wine: the first answer after loading at the largest lab (five processes and their
# median), then each case of `request_floor_bench --cases` at each size beside the
# floors built from its own answers, as lines "figure request/CASE/SIZE ratio=R
# direct=D allocations=N" natively and "figure wine/CASE/SIZE ratio=R direct=D" under
# Wine (every timed answer checked; a failed check prints "problem ..." and the script
# ends with 1), each case's growth per tenfold step as lines "growth ...", and the heap
# each catalogue holds per entry as lines "figure memory/CATALOGUE/SIZE
# bytes_per_entry=B" (refresh_bench --memory); it draws the cases against lab size
# (request-cases.png).
#
# `bash scripts/bench.sh wait`: only the wait benchmark (wait_bench): each host-thread
# entry point's time while a worker is held for 1 s inside a back-end call, every pair
# in a process of its own, natively and under Wine; it prints a table for each and the
# figure lines "figure wait/ENTRY/HELD ms=N".
#
# `bash scripts/bench.sh refresh`: only refresh_bench, natively: each catalogue's
# refresh at 1k, 10k and 100k entries (each on a source that changed since the refresh
# before, so that it publishes), its back-end calls alone, publishing alone and the heap
# a published list holds per entry, as lines "figure refresh/CATALOGUE/SIZE total_ms=..
# backend_ms=.. publish_ms=.. publish_share=.. bytes_per_entry=.." and "figure
# memory/CATALOGUE/SIZE bytes_per_entry=..".
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
native=${BENCH_NATIVE_DIR:-build/bench}
windows=${BENCH_WINDOWS_DIR:-build/bench-windows}
jobs=${BENCH_JOBS:-2}
figures_md="$native/performance-figures.md"
plot_png="$native/request-growth.png"
cases_png="$native/request-cases.png"

case "$what" in
  all | wait | request | refresh) ;;
  docs)
    # The last run's figures and plots into docs/, where performance.md shows them.
    copied=0
    for file in performance-figures.md request-growth.png request-cases.png; do
      if [ -f "$native/$file" ]; then
        cp "$native/$file" "docs/$file"
        echo "docs/$file: from $native/$file ($(date -u -r "$native/$file" '+%Y-%m-%d %H:%M UTC'))"
        copied=$((copied + 1))
      fi
    done
    if [ "$copied" -eq 0 ]; then
      echo "no figures in $native: run bash scripts/bench.sh (or bench.sh request) first" >&2
      exit 1
    fi
    exit 0
    ;;
  *) echo "usage: bash scripts/bench.sh [wait | request | refresh | docs]" >&2; exit 2 ;;
esac
bash scripts/ensure-toolchain.sh

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages=()
installed libbenchmark-dev || packages+=(libbenchmark-dev)
# Any gnuplot will do; Debian's smallest is gnuplot-nox. The wait and refresh runs draw
# nothing.
case "$what" in wait | refresh) ;; *) command -v gnuplot >/dev/null || packages+=(gnuplot-nox) ;; esac
if [ ${#packages[@]} -gt 0 ]; then
  echo "Installing: ${packages[*]}"
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq "${packages[@]}" \
    >/dev/null
fi

# The heading of a log: where and when the figures were taken.
heading() {
  echo "== $1, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)," \
    "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'))," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Native, optimised; the tests' request harness comes with BUILD_TESTING. The benchmark
# build needs Google Benchmark for its other programs.
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVINAMES_BENCHMARKS=ON \
  -DBUILD_TESTING=ON >/dev/null
if [ "$what" = refresh ]; then
  cmake --build "$native" -j "$jobs" --target refresh_bench
  log="$native/refresh-output.txt"
  heading native | tee "$log"
  status=0
  "$native"/refresh_bench 2>&1 | tee -a "$log" || status=$?
  echo "== load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; output in $log" | tee -a "$log"
  exit "$status"
fi

configure_windows() {
  # Windows, as the DLL is shipped (RelWithDebInfo).
  cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIVINAMES_BENCHMARKS=ON >/dev/null
}

start_wine() {
  export WINEPREFIX="$PWD/$windows/wineprefix" WINEDEBUG=-all DISPLAY= \
    WINEDLLOVERRIDES="winedbg.exe=d"
  mkdir -p "$WINEPREFIX"
  # One wineserver for all programs, started with its output away from our pipe.
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1
}

# The cases' plot from a log's figure lines ("@case ...").
plot_cases() {
  grep '^@case ' "$1" | awk -v mode=cases-plot -f bench/request_figures.awk >"$native/request-cases.dat"
  gnuplot -e "cases='$native/request-cases.dat'; output='$cases_png'" bench/plot_request.gp
}

if [ "$what" = request ]; then
  cmake --build "$native" -j "$jobs" --target request_floor_bench refresh_bench
  configure_windows
  cmake --build "$windows" -j "$jobs" --target request_floor_bench
  log="$native/request-cases-output.txt"
  heading native | tee "$log"
  status=0
  # The first answer after loading happens once per process: several processes, and
  # their median.
  for ((round = 1; round <= 5; ++round)); do
    "$native"/request_floor_bench --first-answer 2>&1 | tee -a "$log"
  done
  grep '^figure request/first-answer/' "$log" | sed 's/.*ms=//' | sort -n |
    awk '{ v[NR] = $1 } END { printf "first answer after loading, median of %d processes: %s ms\n", NR, v[int((NR + 1) / 2)] }' |
    tee -a "$log"
  "$native"/request_floor_bench --cases 2>&1 | tee -a "$log" || status=1
  "$native"/refresh_bench --memory 2>&1 | tee -a "$log" || status=1
  start_wine
  heading Wine | tee -a "$log"
  wine "$windows"/request_floor_bench.exe --cases 2>&1 | tr -d '\r' | tee -a "$log" || status=1
  wineserver -k || true
  echo "== load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; output in $log" | tee -a "$log"
  plot_cases "$log"
  echo "== plot: $cases_png (bash scripts/bench.sh docs copies it into docs/)"
  grep -q '^problem ' "$log" && status=1
  exit "$status"
fi

if [ "$what" = wait ]; then
  native_targets=(wait_bench)
  windows_targets=(wait_bench)
else
  native_targets=(natural_order_bench forwarding_bench request_floor_bench
    name_list_request_bench wait_bench)
  windows_targets=(natural_order_wine_bench forwarding_wine_bench request_floor_bench
    name_list_request_bench wait_bench)
fi
cmake --build "$native" -j "$jobs" --target "${native_targets[@]}"
configure_windows
cmake --build "$windows" -j "$jobs" --target "${windows_targets[@]}"

# Every program's output goes to the terminal and to this log; the request programs'
# figure lines ("@kind ...") are taken from it afterwards.
if [ "$what" = wait ]; then
  log="$native/wait-output.txt"
else
  log="$native/bench-output.txt"
fi
: >"$log"
run() {
  "$@" 2>&1 | tr -d '\r' | tee -a "$log"
}
started="$(date -u '+%Y-%m-%d %H:%M UTC')"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

# wait_bench, every pair in a fresh process (what a pair's entry point did, a closed
# store or a released application, must not carry over), BENCH_WAIT_ROUNDS times (the
# table keeps each pair's longest); the runner ("wine" or nothing) comes first. The
# program bounds each call itself; `timeout` only ends one that hangs in its set-up.
wait_rounds=${BENCH_WAIT_ROUNDS:-1}
run_wait() {
  local label=$1 figures="$native/wait-figures-$1.txt"
  shift
  : >"$figures"
  local round entry held
  for ((round = 1; round <= wait_rounds; ++round)); do
    while read -r entry held; do
      timeout 60 "$@" "$entry" "$held" </dev/null 2>&1 | tr -d '\r' >>"$figures" ||
        echo "problem wait/$entry/$held ended with status $?" >>"$figures"
    done < <("$@" --list </dev/null | tr -d '\r')
  done
  echo "== $label: longest ms of each entry point while a worker is held 1 s in a back-end call"
  "$@" --held </dev/null | tr -d '\r' | sed 's/^/  held /' | tee -a "$log"
  grep -E "^(figure|end|problem) " "$figures" | tee -a "$log"
  awk -f bench/wait_table.awk "$figures" | tee -a "$log"
}

if [ "$what" = wait ]; then
  run_wait native "$native"/wait_bench
  start_wine
  run_wait Wine wine "$windows"/wait_bench.exe
  wineserver -k || true
  echo "== $started, load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; figure lines in $log"
  exit 0
fi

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
echo "== native: the request as hosts meet it, each case against the floors of its own answers"
run "$native"/request_floor_bench --cases
echo "== native: name-list request on the stand-in host"
run "$native"/name_list_request_bench

run_wait native "$native"/wait_bench
start_wine
echo "== Wine: natural order"
run wine "$windows"/natural_order_wine_bench.exe
echo "== Wine: forwarded host call"
run wine "$windows"/forwarding_wine_bench.exe
echo "== Wine: name-list request on the minimal host against its floor"
run wine "$windows"/request_floor_bench.exe
echo "== Wine: the request as hosts meet it"
run wine "$windows"/request_floor_bench.exe --cases
echo "== Wine: name-list request on the stand-in host"
run wine "$windows"/name_list_request_bench.exe
run_wait Wine wine "$windows"/wait_bench.exe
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
plot_cases "$figures"
echo "== figures: $figures_md, plots: $plot_png, $cases_png (bash scripts/bench.sh docs copies them into docs/)"
cat "$figures_md"
