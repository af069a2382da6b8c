# The request figures as plots, called by scripts/bench.sh with `output` and one data
# file made by bench/request_figures.awk:
#  - data (mode=plot): request time against lab size, log-log: the request on the
#    minimal host beside the floor of its host calls (direct and forwarded), natively
#    and under Wine, the request on the stand-in host, and slopes of n and n log n
#    through the smallest native request;
#  - cases (mode=cases-plot): the request as hosts meet it, each case over its own
#    forwarded floor against lab size, natively and under Wine side by side, with the
#    targets' two bounds.
set datafile missing "?"
set terminal pngcairo size (exists("cases") ? 1800 : 960),640 font ",10"
set output output
set grid
set key top left

if (exists("data")) {
  set logscale xy
  set xrange [1500:300000]
  set format x "%.0s%c"
  set xlabel "lab size: E + R + S entries (E = R = 10 S)"
  set ylabel "time of one request, ms"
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

# Columns of cases: 1 the logical names, then per case its ratio natively and under Wine.
if (exists("cases")) {
  stats cases using 1 nooutput
  columns = STATS_columns
  set multiplot layout 1,2
  set logscale x
  set xrange [700:150000]
  set format x "%.0s%c"
  set xlabel "lab size: logical names (as many VISA names)"
  set ylabel "request / its forwarded floor"
  set key top left box opaque
  do for [panel = 0:1] {
    set title (panel == 0 ? "The request as hosts meet it, natively" : "The request as hosts meet it, under Wine")
    plot for [i = 2 + panel:columns:2] cases using 1:i with linespoints lw 2 title columnheader(i), \
         1.15 dt 2 lw 1 lc rgb "#000000" title "1.15", \
         1.3 dt 3 lw 1 lc rgb "#000000" title "1.3"
  }
  unset multiplot
}
