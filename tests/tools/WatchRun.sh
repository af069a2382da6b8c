# Sourced by the scripts that watch a running `list --watch`: starts the inspector in
# the background, its output in $work, and waits (bounded: about ten seconds) for a
# line of its output.
#   start_watch <wine> <inspector> <arguments...>   sets inspector_pid
#   wait_for_line <extended regex> <what, for the message>

start_watch() {
  watch_wine=$1 watch_inspector=$2
  shift 2
  "$watch_wine" "$watch_inspector" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt" &
  inspector_pid=$!
}

wait_for_line() {
  tries=0
  until tr -d '\r' <"$work/out.txt" | grep -Eq "$1"; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
      kill "$inspector_pid" 2>/dev/null || true
      echo "no $2 within ten seconds:"; cat "$work/out.txt" "$work/err.txt"; exit 1
    fi
    sleep 0.05
  done
}
