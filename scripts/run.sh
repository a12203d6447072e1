#!/usr/bin/env bash
# Installs what building and running Mivolk need, builds it and starts it on the current X11 display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --run
cmake --preset run
cmake --build --preset run -j "$(nproc)" --target mivolk
exec build/run/src/mivolk "$@"
