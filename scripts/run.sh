#!/usr/bin/env bash
# The main job: builds ivinames.dll and the inspector (installing the toolchain when it
# is missing) and shows, under Wine, the list that Kandro's instrument-name control
# gets from the plug-in on the built-in sample lab. Arguments go to the inspector
# (default: list); IVINAMES_BUILD chooses the build folder (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${IVINAMES_BUILD:-build/windows}"
bash scripts/ensure-toolchain.sh
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" --target ivinames-inspect >/dev/null

# A quiet Wine with its own prefix in the build folder. The wineserver and Wine's helper
# processes are started first with their output going nowhere: started by the
# inspector's own run, they would hold its output open for seconds after it ends.
export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES=winedbg.exe=d
export WINEPREFIX="$PWD/$build/wineprefix"
mkdir -p "$WINEPREFIX"
wineserver -p10 </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1

[ $# -gt 0 ] || set -- list
echo "\$ ivinames-inspect $*"
wine "$build/ivinames-inspect.exe" "$@" </dev/null
