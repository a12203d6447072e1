#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test inside a private desktop session.
# Usage: scripts/test.sh [--preset test|default|asan] [extra ctest arguments...]
# The test preset builds without debug information, which makes the build from nothing a third shorter.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=test
if [ "${1:-}" = "--preset" ]; then
  preset=$2
  shift 2
fi

bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
# Tests that read the published components skip without them; say up front which kind of run this is.
published=${MIVOLK_PUBLISHED_COMPONENTS:-$(sed -n 's/^MIVOLK_PUBLISHED_COMPONENTS_DIR:PATH=//p' "build/$preset/CMakeCache.txt")}
if [ -d "$published" ]; then
  echo "Published components found at $published: their tests run."
else
  echo "Published components not found at $published: their tests are skipped."
fi
exec scripts/with-desktop.sh ctest --preset "$preset" -j "$jobs" "$@"
