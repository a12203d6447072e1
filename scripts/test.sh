#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test inside a private desktop session.
# Usage: scripts/test.sh [--preset default|asan] [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
if [ "${1:-}" = "--preset" ]; then
  preset=$2
  shift 2
fi

bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
exec scripts/with-desktop.sh ctest --preset "$preset" -j "$jobs" "$@"
