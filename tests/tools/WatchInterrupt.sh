#!/bin/sh
# `list --watch` stopped by Ctrl-C (SIGINT, which Wine hands the program as the
# console's Ctrl-C): the watch ends with its summary and a closing line, and exit 130.
#   WatchInterrupt.sh <wine> <inspector> <lab> <work folder>
set -eu
wine=$1 inspector=$2 lab=$3 work=$4
mkdir -p "$work"
. "$(dirname "$0")/WatchRun.sh"
start_watch "$wine" "$inspector" list --lab "$lab" --watch --interval 0.2
wait_for_line ': no change$' "watch round"
kill -INT "$inspector_pid"
status=0
wait "$inspector_pid" || status=$?
tr -d '\r' <"$work/out.txt" >"$work/plain.txt"
last=$(tail -n 2 "$work/plain.txt")
if [ "$status" -ne 130 ] || ! printf '%s\n' "$last" | head -n 1 | grep -q '^Summary: .*; complete$' ||
   ! printf '%s\n' "$last" | tail -n 1 | grep -Eq '^\(stopped by Ctrl-C after [0-9]+ watch rounds?; '; then
  echo "expected exit status 130 after a summary and a closing line, got $status:"
  cat "$work/plain.txt" "$work/err.txt"; exit 1
fi
