# Turns the figure lines of the request programs ("@kind runs-on fields...", see
# bench/RequestEntry.h) into the markdown fragment of the request figures (mode=markdown,
# with started, machine and load set), into the data of the growth plot (mode=plot), or
# into the data of the request cases' plot (mode=cases-plot: each case of
# `request_floor_bench --cases` over its forwarded floor, natively and under Wine).

function thousands(n,    s) {
  s = sprintf("%d", n)
  while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s)
  return s
}
function lab(e, r, s) { return thousands(e) ", " thousands(r) ", " thousands(s) }
function ms(seconds,    m) {
  m = seconds * 1000
  if (m < 1) return sprintf("%.3f ms", m)
  if (m < 10) return sprintf("%.2f ms", m)
  if (m < 100) return sprintf("%.1f ms", m)
  return sprintf("%.0f ms", m)
}
function verdict(ok) { return ok ? "met" : "missed" }
function place(on) { return on == "wine" ? "Wine" : on }

$1 == "@runs" { $1 = ""; $2 = ""; sub(/^ +/, ""); runs = $0 }
$1 == "@request" {
  n = ++requests
  rOn[n] = $2; rE[n] = $3; rR[n] = $4; rS[n] = $5
  rTime[n] = $6; rForwarded[n] = $7; rDirect[n] = $8; rCalls[n] = $9; rSame[n] = $10
  if (!($3 in sizeSeen)) { sizeSeen[$3] = 1; sizes[++sizeCount] = $3; sizeX[$3] = $3 + $4 + $5 }
  plotRequest[$2, $3] = $6; plotForwarded[$2, $3] = $7; plotDirect[$2, $3] = $8
}
$1 == "@modes" {
  n = ++modes
  mOn[n] = $2; mE[n] = $3; mR[n] = $4; mS[n] = $5; mTwo[n] = $6; mZero[n] = $7; mQueries[n] = $8
  mAgain[n] = $9
}
$1 == "@allocations" {
  n = ++allocations
  aOn[n] = $2; aE[n] = $3; aR[n] = $4; aS[n] = $5; aCount[n] = $6; aBytes[n] = $7; aPeak[n] = $8
}
$1 == "@refresh" {
  n = ++refreshes
  fOn[n] = $2; fNames[n] = $3; fRefresh[n] = $4; fCalls[n] = $5; fSort[n] = $6
}
$1 == "@case" {
  # runs-on case E R S request forwarded direct allocations (each case with its floors)
  n = ++cases
  cOn[n] = $2; cCase[n] = $3; cE[n] = $4; cR[n] = $5; cS[n] = $6
  cTime[n] = $7; cForwarded[n] = $8; cDirect[n] = $9; cAllocations[n] = $10
  if (!($4 in caseSizeSeen)) { caseSizeSeen[$4] = 1; caseSizes[++caseSizeCount] = $4 }
  if (!($3 in caseSeen)) { caseSeen[$3] = 1; caseNames[++caseCount] = $3 }
  plotRatio[$2, $3, $4] = $7 / $8
}
$1 == "@standin" {
  standin[$2, $3, $4] = $7
  if (!($4 in standinSeen)) { standinSeen[$4] = 1; standinSizes[++standinCount] = $4 }
  standinLab[$4] = lab($4, $5, $6)
  plotStandin[$2, $3, $4] = $7
}

END {
  if (mode == "cases-plot") {
    # A column header per column (the case's name, natively and under Wine), then per
    # size the logical names and each case's request over its forwarded floor.
    header = "logical-names"
    for (c = 1; c <= caseCount; ++c) header = header " " caseNames[c] " " caseNames[c]
    print header
    for (k = 1; k <= caseSizeCount; ++k) {
      e = caseSizes[k]
      line = e
      for (c = 1; c <= caseCount; ++c) {
        line = line " " ratioCell(plotRatio["native", caseNames[c], e]) " " ratioCell(plotRatio["wine", caseNames[c], e])
      }
      print line
    }
    exit
  }
  if (mode == "plot") {
    print "# entries  native-request native-forwarded native-direct wine-request wine-forwarded wine-direct standin-native-named"
    for (k = 1; k <= sizeCount; ++k) {
      e = sizes[k]
      line = sizeX[e]
      line = line " " value(plotRequest["native", e]) " " value(plotForwarded["native", e])
      line = line " " value(plotDirect["native", e]) " " value(plotRequest["wine", e])
      line = line " " value(plotForwarded["wine", e]) " " value(plotDirect["wine", e])
      line = line " " value(plotStandin["native", "named", e])
      print line
    }
    exit
  }

  print "<!-- Written by scripts/bench.sh into its build folder; bash scripts/bench.sh docs copies it here. -->"
  print "# Request figures"
  print ""
  print "Last run of `scripts/bench.sh`, started " started "; " machine "; load average " load "."
  print "Native: g++, Release; Wine: MinGW-w64 g++, RelWithDebInfo (as the DLL ships). Times are"
  print "medians of interleaved runs (" runs " at the three sizes). E logical names, R VISA"
  print "names, S open sessions; every request is in mode 2 with both kinds of names shown unless"
  print "said otherwise. How to read them: [performance.md](performance.md)."
  print ""
  print "## The request against the floor of its host calls (minimal host)"
  print ""
  print "| E, R, S | runs on | host calls | request | floor, forwarded | floor, direct | request / forwarded floor | step of the request | forwarded / direct | floor makes the same calls |"
  print "|---|---|---|---|---|---|---|---|---|---|"
  for (n = 1; n <= requests; ++n) {
    step = ""
    for (p = n - 1; p >= 1; --p) if (rOn[p] == rOn[n]) { step = sprintf("%.1f", rTime[n] / rTime[p]); break }
    printf "| %s | %s | %s | %s | %s | %s | %.2f | %s | %.2f | %s |\n", lab(rE[n], rR[n], rS[n]),
      place(rOn[n]), thousands(rCalls[n]), ms(rTime[n]), ms(rForwarded[n]), ms(rDirect[n]),
      rTime[n] / rForwarded[n], step, rForwarded[n] / rDirect[n], rSame[n] ? "yes" : "NO"
  }
  print ""
  print "## The request on the stand-in host (tools/host)"
  print ""
  print "| E, R, S | native, host module named | native, found by search | Wine, named | Wine, found by search |"
  print "|---|---|---|---|---|"
  for (k = 1; k <= standinCount; ++k) {
    e = standinSizes[k]
    printf "| %s | %s | %s | %s | %s |\n", standinLab[e], cell(standin["native", "named", e]),
      cell(standin["native", "search", e]), cell(standin["wine", "named", e]),
      cell(standin["wine", "search", e])
  }
  print ""
  if (cases > 0) {
    print "## The request as hosts meet it (request_floor_bench --cases, minimal host)"
    print ""
    print "Each case against the floors built from its own answers (E, R: the lab; S: the case's sessions)."
    print ""
    print "| case | E, R, S | runs on | request | floor, forwarded | floor, direct | request / forwarded floor | request / direct floor | allocations |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (n = 1; n <= cases; ++n) {
      printf "| %s | %s | %s | %s | %s | %s | %.2f | %.2f | %s |\n", cCase[n],
        lab(cE[n], cR[n], cS[n]), place(cOn[n]), ms(cTime[n]), ms(cForwarded[n]),
        ms(cDirect[n]), cTime[n] / cForwarded[n], cTime[n] / cDirect[n], thousands(cAllocations[n])
    }
    print ""
  }
  print "## Mode 0 finding nothing changed, against mode 2 and its change queries (minimal host)"
  print ""
  print "| E, R, S | runs on | mode 2 | its three change queries | mode 0 | mode 0 / (mode 2 + queries) | mode 2 again / mode 2 (noise) |"
  print "|---|---|---|---|---|---|---|"
  for (n = 1; n <= modes; ++n) {
    printf "| %s | %s | %s | %.2f µs | %s | %.3f | %.3f |\n", lab(mE[n], mR[n], mS[n]),
      place(mOn[n]), ms(mTwo[n]), mQueries[n] * 1e6, ms(mZero[n]),
      mZero[n] / (mTwo[n] + mQueries[n]), mAgain[n] / mTwo[n]
  }
  print ""
  print "## Allocations in one request (operator new, minimal host)"
  print ""
  print "| E, R, S | runs on | allocations | per catalogue entry (E + R) | bytes asked | per entry | live at the peak |"
  print "|---|---|---|---|---|---|---|"
  for (n = 1; n <= allocations; ++n) {
    entries = aE[n] + aR[n]
    printf "| %s | %s | %s | %.2f | %.1f MB | %.0f | %.1f MB |\n", lab(aE[n], aR[n], aS[n]),
      place(aOn[n]), thousands(aCount[n]), aCount[n] / entries, aBytes[n] / 1e6,
      aBytes[n] / entries, aPeak[n] / 1e6
  }
  print ""
  print "## A logical-name refresh against a natural-order sort of its entries"
  print ""
  print "| names | runs on | refresh | its back-end calls alone | sort alone (NaturalNameLess) | sort / refresh |"
  print "|---|---|---|---|---|---|"
  for (n = 1; n <= refreshes; ++n) {
    printf "| %s | %s | %s | %s | %s | %.2f |\n", thousands(fNames[n]), place(fOn[n]),
      ms(fRefresh[n]), ms(fCalls[n]), ms(fSort[n]), fSort[n] / fRefresh[n]
  }
  print ""
  print "## Against the targets"
  print ""
  for (n = 1; n <= requests; ++n) {
    if (rE[n] < 10000) continue
    ratio = rTime[n] / rForwarded[n]
    printf "- Request / forwarded floor at most 1.5, %s, %s: %.2f, %s\n", lab(rE[n], rR[n], rS[n]),
      place(rOn[n]), ratio, verdict(ratio <= 1.5)
  }
  for (n = 1; n <= requests; ++n) {
    for (p = n - 1; p >= 1; --p) if (rOn[p] == rOn[n]) break
    if (p < 1) continue
    step = rTime[n] / rTime[p]
    printf "- Step to %s at most 11 times, %s: %.1f, %s\n", lab(rE[n], rR[n], rS[n]), place(rOn[n]),
      step, verdict(step <= 11)
  }
  for (k = 1; k <= standinCount; ++k) {
    e = standinSizes[k]
    if (e < 100000 || !(("native", "named", e) in standin)) continue
    t = standin["native", "named", e]
    u = standin["native", "search", e]
    printf "- %s on the stand-in host natively under 200 ms: %s named, %s by search, %s\n",
      standinLab[e], ms(t), cell(u), verdict(t < 0.2 && (u == "" || u < 0.2))
  }
  for (n = 1; n <= modes; ++n) {
    ratio = mZero[n] / (mTwo[n] + mQueries[n])
    noise = mAgain[n] / mTwo[n] - 1
    if (noise < 0) noise = -noise
    printf "- Mode 0 at most mode 2 plus its change queries, %s, %s: %.3f times, %s\n",
      lab(mE[n], mR[n], mS[n]), place(mOn[n]), ratio,
      ratio <= 1 ? "met" \
        : ratio - 1 <= noise ? sprintf("met within the noise (%.1f %% over; mode 2 against itself %.1f %%)", (ratio - 1) * 100, noise * 100) \
        : sprintf("missed by %.1f %% (mode 2 against itself %.1f %%)", (ratio - 1) * 100, noise * 100)
  }
}

function ratioCell(r) { return r == "" ? "?" : sprintf("%.4f", r) }
function cell(seconds) { return seconds == "" ? "" : ms(seconds) }
function value(seconds) { return seconds == "" ? "?" : sprintf("%.6f", seconds * 1000) }
