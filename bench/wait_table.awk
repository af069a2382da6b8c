# The wait benchmark's table from its figure and end lines (wait_bench, one pair per
# process): one row per entry point, one column per held call, the longest figure of
# each pair in ms (one decimal below 10 ms). A figure whose call reached the held entry point itself is marked
# "own"; one that hit the program's cap ">=". Rows and columns keep the order in which
# they first come. Usage: awk -v title=... -f bench/wait_table.awk figures
function cell(key,    text) {
  if (!(key in ms)) return "-"
  text = sprintf(ms[key] < 10 ? "%.1f" : "%.0f", ms[key])
  if (how[key] == "own") text = text " own"
  if (how[key] == "cap") text = ">=" text
  return text
}
$1 == "figure" {
  split($2, part, "/")
  entry = part[2]; held = part[3]; key = entry "/" held
  value = substr($3, 4) + 0
  if (!(entry in seenEntry)) { seenEntry[entry] = 1; entries[++entryCount] = entry }
  if (!(held in seenHeld)) { seenHeld[held] = 1; helds[++heldCount] = held }
  if (!(key in ms) || value > ms[key]) { ms[key] = value; longest[key] = NR }
}
$1 == "end" {
  split($2, part, "/")
  key = part[2] "/" part[3]
  if (longest[key] == NR - 1) how[key] = $3
}
$1 == "problem" { problems[++problemCount] = $0 }
END {
  if (title != "") printf "%s\n\n", title
  printf "| entry point |"
  for (h = 1; h <= heldCount; ++h) printf " %s |", helds[h]
  printf "\n|---|"
  for (h = 1; h <= heldCount; ++h) printf "---:|"
  printf "\n"
  for (e = 1; e <= entryCount; ++e) {
    printf "| %s |", entries[e]
    for (h = 1; h <= heldCount; ++h) printf " %s |", cell(entries[e] "/" helds[h])
    printf "\n"
  }
  for (p = 1; p <= problemCount; ++p) print problems[p]
}
