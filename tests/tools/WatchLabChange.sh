#!/bin/sh
# `list --watch` on a lab file that is edited while the inspector watches: the first
# complete answer is awaited, the file replaced, and the watch must show exactly the
# edit, then nothing more.
#   WatchLabChange.sh <wine> <inspector> <lab> <edited lab> <work folder>
set -eu
wine=$1 inspector=$2 lab=$3 edited=$4 work=$5
mkdir -p "$work"
cp "$lab" "$work/lab.txt"
"$wine" "$inspector" list --lab "$work/lab.txt" --watch=10 --interval 0.3 \
  </dev/null >"$work/out.txt" 2>&1 &
inspector_pid=$!
# Bounded: about ten seconds for the first complete answer.
tries=0
until tr -d '\r' <"$work/out.txt" | grep -Eq '^Request [0-9]+ .*: [0-9]+ rows$'; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ]; then
    kill "$inspector_pid" 2>/dev/null || true
    echo "no complete answer within ten seconds:"; cat "$work/out.txt"; exit 1
  fi
  sleep 0.05
done
# Replaced in one step, so that the inspector never reads a half-written file.
cp "$edited" "$work/lab.next" && mv "$work/lab.next" "$work/lab.txt"
wait "$inspector_pid" || { echo "the inspector failed:"; cat "$work/out.txt"; exit 1; }

tr -d '\r' <"$work/out.txt" >"$work/plain.txt"
# The rows that changed, between the change of the file and the next complete answer.
changes=$(sed -n '/^(the lab file changed/,$p' "$work/plain.txt" |
  sed -n '/^Request [0-9]* (mode 0): changed$/,/^Request/p' | grep '^  [+-] ' || true)
expected='  - dmm9
  - scope2 (open session)
  + DMM3
  + scope2
  + TCPIP0::dmm-bench2::inst0::INSTR'
if [ "$changes" != "$expected" ]; then
  echo "expected the changes:"; echo "$expected"; echo "got:"; echo "$changes"
  echo "--- output"; cat "$work/plain.txt"; exit 1
fi
# Once the change is shown, the later rounds find none.
after=$(sed -n '/: changed$/,$p' "$work/plain.txt" | grep -c ': no change$' || true)
if [ "$after" -lt 1 ] || grep -c ': changed$' "$work/plain.txt" | grep -qv '^1$'; then
  echo "expected one change, then no change:"; cat "$work/plain.txt"; exit 1
fi
