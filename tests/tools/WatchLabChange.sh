#!/bin/sh
# `list --watch` on a lab file that is changed while the inspector watches: the first
# complete answer is awaited, then the file is replaced by the edited lab (in one step,
# so that the inspector never reads a half-written file) or deleted.
#   WatchLabChange.sh <wine> <inspector> <lab> <edited lab | delete> <work folder>
#                     changes|fails
# changes: the edit must show as exactly its changed rows, then nothing more, and the
# watch exit 0. fails (an edited lab with an error, or a deleted lab): the watch goes
# on, reports the problem once, naming the file, and ends with status 3.
set -eu
wine=$1 inspector=$2 lab=$3 edited=$4 work=$5 outcome=$6
mkdir -p "$work"
cp "$lab" "$work/lab.txt"
. "$(dirname "$0")/WatchRun.sh"
start_watch "$wine" "$inspector" list --lab "$work/lab.txt" --watch=10 --interval 0.3
wait_for_line '^Request [0-9]+ .*: [0-9]+ rows$' "complete answer"
if [ "$edited" = delete ]; then
  rm "$work/lab.txt"
else
  cp "$edited" "$work/lab.next" && mv "$work/lab.next" "$work/lab.txt"
fi
status=0
wait "$inspector_pid" || status=$?
tr -d '\r' <"$work/out.txt" >"$work/plain.txt"
tr -d '\r' <"$work/err.txt" >"$work/errors.txt"

if [ "$outcome" = fails ]; then
  if [ "$status" -ne 3 ] || ! grep -q "lab.txt" "$work/errors.txt"; then
    echo "expected exit status 3 and a message naming the lab, got $status:"
    cat "$work/plain.txt" "$work/errors.txt"; exit 1
  fi
  # Reported once, however many rounds follow.
  if [ "$(grep -c 'the libraries keep serving the lab as it was' "$work/errors.txt")" -ne 1 ]; then
    echo "expected the problem once:"; cat "$work/errors.txt"; exit 1
  fi
  exit 0
fi
[ "$status" -eq 0 ] || { echo "the inspector failed ($status):"; cat "$work/plain.txt" "$work/errors.txt"; exit 1; }
# The rows that changed, between the change of the file and the next complete answer.
changes=$(sed -n '/^(the lab file changed/,$p' "$work/plain.txt" |
  sed -n '/^Request [0-9]* (mode 0) at [0-9:]*: changed$/,/^Request/p' | grep '^  [+-] ' || true)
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
