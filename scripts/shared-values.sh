#!/usr/bin/env bash
# The shared-values table of docs/design.md, gathered from the comments that stand beside
# each value in the product's sources, one comment a value:
#
#   // Shared value: WHAT
#   //   Read by: WHO
#   //   Changed by: WHO, AND HOW
#   //   Safe because: WHY A READ-THEN-USE IS SAFE
#
# (a longer part goes on in lines of `//` and five spaces). With no argument the rows are
# written into the document, between its two markers; with --check nothing is written,
# and the script fails when the document and the sources disagree or a comment is
# incomplete (the test docs.shared_values).
set -euo pipefail
cd "$(dirname "$0")/.."

document=docs/design.md
begin='<!-- Gathered from the sources by scripts/shared-values.sh: edit the comments there. -->'
end='<!-- End of the gathered rows. -->'

mapfile -t sources < <(find backend catalogue diagnostics hostbind platform plugin \
                         \( -name '*.h' -o -name '*.cpp' \) -type f | LC_ALL=C sort)

rows=$(awk '
  function fail(message) {
    printf "%s: %s\n", where, message > "/dev/stderr"
    bad = 1
  }
  function flush() {
    if (value == "") return
    if (read == "" || changed == "" || safe == "") {
      fail("a shared value needs \"Read by:\", \"Changed by:\" and \"Safe because:\", in that order")
    } else if (index(value read changed safe, "|") > 0) {
      fail("a shared value cannot hold \"|\", which would split its row of the table")
    } else {
      name = file
      sub(/.*\//, "", name)
      printf "| %s ([%s](../%s)) | %s | %s | %s |\n", value, name, file, read, changed, safe
    }
    value = read = changed = safe = field = ""
  }
  function rest(prefix) {
    text = $0
    sub(prefix, "", text)
    return text
  }
  FNR == 1 { flush() }
  /^\/\/ Shared value: / {
    flush()
    file = FILENAME
    where = FILENAME ":" FNR
    value = rest("^// Shared value: ")
    field = "value"
    next
  }
  field == "value" && /^\/\/   Read by: / { read = rest("^//   Read by: "); field = "read"; next }
  field == "read" && /^\/\/   Changed by: / {
    changed = rest("^//   Changed by: ")
    field = "changed"
    next
  }
  field == "changed" && /^\/\/   Safe because: / {
    safe = rest("^//   Safe because: ")
    field = "safe"
    next
  }
  field != "" && /^\/\/     [^ ]/ {
    more = rest("^//     ")
    if (field == "value") value = value " " more
    if (field == "read") read = read " " more
    if (field == "changed") changed = changed " " more
    if (field == "safe") safe = safe " " more
    next
  }
  field != "" { flush() }
  END {
    flush()
    exit bad
  }
' "${sources[@]}")

if [ "$(grep -cxF -- "$begin" "$document")" != 1 ] || [ "$(grep -cxF -- "$end" "$document")" != 1 ]; then
  echo "$document: needs the lines \"$begin\" and \"$end\" once each" >&2
  exit 1
fi

table=$(printf '%s\n%s\n%s' \
  '| Value | Read by | Changed by | A read-then-use is safe because |' \
  '|---|---|---|---|' "$rows")
gathered=$(begin=$begin end=$end table=$table awk '
  BEGIN { begin = ENVIRON["begin"]; end = ENVIRON["end"]; table = ENVIRON["table"] }
  $0 == begin { print; print ""; print table; print ""; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$document")

if [ "${1:-}" = --check ]; then
  if ! diff -u "$document" <(printf '%s\n' "$gathered") >&2; then
    echo "$document and the sources' shared-value comments disagree (above: the document," \
         "then the sources); run bash scripts/shared-values.sh to write the rows" >&2
    exit 1
  fi
else
  printf '%s\n' "$gathered" > "$document"
fi
