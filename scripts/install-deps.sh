#!/usr/bin/env bash
# Installs the Debian packages Mivolk needs. Safe to run again: does nothing when all are there.
#   scripts/install-deps.sh          everything: building and running Mivolk, and what its tests and benchmarks drive
#   scripts/install-deps.sh --run    only what building and running Mivolk need (scripts/run.sh)
set -euo pipefail

# Building and running Mivolk.
run_packages=(
  # toolchain; git and unzip also run under Mivolk (worktrees, installs), ca-certificates for its https fetches
  build-essential cmake ninja-build pkg-config git unzip ca-certificates
  # Qt 6, with the platform plugin that puts its windows on X11
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev qt6-qpa-plugins
  # desktop services
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xinput-dev libxcb-xfixes0-dev libxkbcommon-dev
  libsecret-1-dev libglib2.0-dev
  # calendars: Evolution Data Server's client libraries (the desktop's own calendar service is read where it runs)
  libecal2.0-dev libedataserver1.2-dev
  # opening quick links: xdg-open hands addresses to the desktop's opener
  xdg-utils
  # the texts carry emoji: without a colour emoji font they show as empty boxes
  fonts-noto-color-emoji
)

# What only the tests and benchmarks build with or drive; none of it is needed to run Mivolk.
test_packages=(
  # the style check, test archives and certificates
  clang-format clang-tidy python3 zip openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the private desktop the tests run in: X server, window manager, tray, bus, a keyring, and tools to drive them
  xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools
  xdotool x11-utils x11-apps xterm lxterminal trayer imagemagick desktop-file-utils
  # the calendar store the calendar tests write to
  evolution-data-server
  # the other Secret Services people run in gnome-keyring's place
  keepassxc kwalletmanager libqca-qt5-2-plugins
  # terminals that read the clipboard's formats before they paste, and kwin's focus-stealing prevention
  gnome-terminal mate-terminal kwin-x11
  # killing a write at a chosen rename (the fault-injection test)
  strace
)

case "${1:-}" in
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  --run) packages=("${run_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [--run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
