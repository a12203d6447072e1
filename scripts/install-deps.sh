#!/usr/bin/env bash
# Installs every Debian package Mivolk needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git unzip zip openssl ca-certificates
  clang-format clang-tidy python3
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev qt6-qpa-plugins
  # desktop services
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xinput-dev libxcb-xfixes0-dev libxkbcommon-dev
  libsecret-1-dev libglib2.0-dev
  # calendars: Evolution Data Server
  libecal2.0-dev libedataserver1.2-dev evolution-data-server
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools
  xdotool x11-utils x11-apps xterm lxterminal trayer imagemagick desktop-file-utils
  # the other Secret Services people run in gnome-keyring's place
  keepassxc kwalletmanager libqca-qt5-2-plugins
  # terminals that read the clipboard's formats before they paste, and kwin's focus-stealing prevention
  gnome-terminal mate-terminal kwin-x11
  # killing a write at a chosen rename (the fault-injection test)
  strace
  # opening quick links: xdg-open hands addresses to the desktop's opener
  xdg-utils
  # the texts carry emoji: without a colour emoji font they show as empty boxes
  fonts-noto-color-emoji
)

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
