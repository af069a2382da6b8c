#!/usr/bin/env bash
# Builds ivinames.dll and shows what it exports and imports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-toolchain.sh
cmake --preset windows >/dev/null
cmake --build build/windows --target ivinames
echo "build/windows/ivinames.dll"
x86_64-w64-mingw32-objdump -p build/windows/ivinames.dll |
  sed -n '/DLL Name/p; /Ordinal\/Name Pointer/,/^$/p'
