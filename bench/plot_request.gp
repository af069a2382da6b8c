# Request time against lab size, log-log, called by scripts/bench.sh with output set and
# one or both data files (bench/request_figures.awk):
#  - data (mode=plot): the request on the minimal host beside the floor of its host calls
#    (direct and forwarded), natively and under Wine, the request on the stand-in host,
#    and slopes of n and n log n through the smallest native request;
#  - cases (mode=cases-plot): the request as hosts use it, its three cases on the plain
#    lab and on the narrowed lab beside both floors of each lab, natively.
# With both, the two panels stand side by side.
set datafile missing "?"
both = exists("data") && exists("cases")
set terminal pngcairo size (both ? 1800 : 960),640 font ",10"
set output output
if (both) { set multiplot layout 1,2 }
set logscale xy
set xrange [1500:300000]
set format x "%.0s%c"
set xlabel "lab size: E + R + S entries (E = R = 10 S)"
set ylabel "time of one request, ms"
set key top left
set grid

if (exists("data")) {
  set title "Name-list request (mode 2) against the floor of its host calls"
  stats data using 1:2 nooutput
  x0 = STATS_min_x
  y0 = STATS_min_y
  n(x) = y0 * x / x0
  nlogn(x) = y0 * x * log(x) / (x0 * log(x0))
  plot data using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "request, native", \
       data using 1:5 with linespoints lw 2 pt 5 lc rgb "#d62728" title "request, Wine", \
       data using 1:8 with linespoints lw 1 pt 9 lc rgb "#7f7f7f" title "request on the stand-in host, native", \
       data using 1:3 with linespoints dt 3 pt 6 lc rgb "#1f77b4" title "floor, forwarded, native", \
       data using 1:4 with linespoints dt 2 pt 6 lc rgb "#1f77b4" title "floor, direct, native", \
       data using 1:7 with linespoints dt 2 pt 4 lc rgb "#d62728" title "floor, direct, Wine", \
       n(x) dt 4 lc rgb "#2ca02c" title "slope n", \
       nlogn(x) dt 5 lc rgb "#9467bd" title "slope n log n"
}

# Columns of cases: 2-6 the plain lab (same, changing, after-refresh, forwarded floor,
# direct floor), 7-11 the narrowed lab in the same order.
if (exists("cases")) {
  set title "The request as hosts use it (native): three cases against both floors"
  plot cases using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "same sessions, plain lab", \
       cases using 1:3 with linespoints lw 2 pt 5 lc rgb "#d62728" title "changing sessions, plain lab", \
       cases using 1:4 with linespoints lw 2 pt 9 lc rgb "#2ca02c" title "after a refresh, plain lab", \
       cases using 1:5 with linespoints lw 1 dt 3 pt 6 lc rgb "#000000" title "floor, forwarded, plain lab", \
       cases using 1:6 with linespoints lw 1 dt 2 pt 6 lc rgb "#000000" title "floor, direct, plain lab", \
       cases using 1:7 with linespoints lw 1 dt 4 pt 7 lc rgb "#1f77b4" title "same sessions, narrowed lab", \
       cases using 1:8 with linespoints lw 1 dt 4 pt 5 lc rgb "#d62728" title "changing sessions, narrowed lab", \
       cases using 1:9 with linespoints lw 1 dt 4 pt 9 lc rgb "#2ca02c" title "after a refresh, narrowed lab", \
       cases using 1:10 with linespoints lw 1 dt 3 pt 4 lc rgb "#7f7f7f" title "floor, forwarded, narrowed lab", \
       cases using 1:11 with linespoints lw 1 dt 2 pt 4 lc rgb "#7f7f7f" title "floor, direct, narrowed lab"
}
if (both) { unset multiplot }
