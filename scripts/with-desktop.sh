#!/usr/bin/env bash
# Runs a command inside a private desktop: a throw-away home, a D-Bus session with an unlocked Secret Service
# (gnome-keyring), and an Xvfb X server with the openbox window manager and a trayer system tray.
# Usage: scripts/with-desktop.sh <command> [args...]
set -euo pipefail

if [ -z "${MIVOLK_DESKTOP_INNER:-}" ]; then
  export MIVOLK_DESKTOP_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d /tmp/mivolk-desktop.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing the command does may reach the developer's own home.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Services the bus starts on demand (the calendar store, ...) get this home too, never the developer's.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR

# Secret Service: an empty password would make the daemon wait for a prompt, so feed it one.
eval "$(printf 'mivolk-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL

# The texts carry emoji; pictures taken without a colour emoji font show empty boxes in their place.
if ! fc-list : family 2>/dev/null | grep -i "emoji" >/dev/null; then
  echo "with-desktop: no colour emoji font (scripts/install-deps.sh installs fonts-noto-color-emoji)" >&2
fi

# Each part of the desktop is waited for until it is up (at most 30 s each: a loaded machine starts them slowly).

# X server on the first free display.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "with-desktop: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  xdotool search --classname trayer >/dev/null 2>&1 && break
  sleep 0.05
done

set +e
"$@"
status=$?
exit $status
