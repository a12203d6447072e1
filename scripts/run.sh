#!/usr/bin/env bash
# Installs what is missing, builds Mivolk and starts it on the current X11 display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target mivolk
exec build/default/src/mivolk "$@"
