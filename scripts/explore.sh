#!/usr/bin/env bash
# The sequence explorer's longer run (never part of the test command, which runs the
# sequences of up to 3 events): every sequence of up to 5 events against the real system
# on the explorer's small lab, each in a process of its own, in the native
# AddressSanitizer build (tests/plugin/ExplorerTest.cpp). It prints how many sequences
# ran and how long they took, and every broken promise with its sequence.
#
# IVINAMES_EXPLORER_EVENTS sets the longest sequence (5 here) and IVINAMES_EXPLORER_JOBS
# how many sequences run at once (4): the machine is shared, and each is a process.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan --target plugin_explorer_tests
cd build/native-asan
IVINAMES_EXPLORER_EVENTS="${IVINAMES_EXPLORER_EVENTS:-5}" ./plugin_explorer_tests
