#!/bin/sh
# RunUnderWine.sh <wine> <program> <arguments...>
# Runs a test program under Wine, its output passed on as it comes. Now and then, on a
# busy machine, a launch ends at once with a failure before the program has run: it
# prints nothing at all (seen about once in a thousand launches, never reproduced on
# its own). Such a launch is run once more, and the output says so with the first
# launch's code. A program that ran has printed the test framework's first line, so a
# failure of the program itself is never run again.
out=$(mktemp) && code=$(mktemp) || exit 70
trap 'rm -f "$out" "$code"' EXIT
{ "$@" 2>&1; echo $? >"$code"; } | tee "$out"
status=$(cat "$code")
if [ "$status" != 0 ] && [ ! -s "$out" ]; then
  echo "the launch ended with code $status and printed nothing; launching once more"
  "$@"
  exit $?
fi
exit "$status"
