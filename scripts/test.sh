#!/usr/bin/env bash
# Builds everything and runs every test: the Windows build under Wine, then the native
# check builds (AddressSanitizer and UndefinedBehaviorSanitizer; ThreadSanitizer with the
# stress test), then each fuzz target for a bounded run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh
cmake --workflow --preset windows
cmake --workflow --preset native-asan
cmake --workflow --preset native-tsan
cmake --workflow --preset native-fuzz
