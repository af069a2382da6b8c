#!/usr/bin/env bash
# Installs the build and test toolchain on Debian 12 when any part of it is missing.
set -euo pipefail

# clang and libclang-rt-14-dev: the native check builds (sanitizer runtimes, libFuzzer).
# libcli11-dev and nlohmann-json3-dev: the inspector's header-only option parser and JSON.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 googletest
          clang libclang-rt-14-dev libcli11-dev nlohmann-json3-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
