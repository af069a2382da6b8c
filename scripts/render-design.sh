#!/usr/bin/env bash
# Draws docs/design.png from docs/design.dot with Graphviz (installed when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v dot >/dev/null; then
  sudo_prefix=()
  [ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq graphviz >/dev/null
fi
dot -Tpng -Gdpi=110 docs/design.dot -o docs/design.png
echo "docs/design.png"
