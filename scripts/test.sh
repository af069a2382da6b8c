#!/usr/bin/env bash
# Builds everything and runs every test (the Windows build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh
cmake --workflow --preset windows
