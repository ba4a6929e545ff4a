#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config python3 clang-format
  libfltk1.3-dev libxss-dev libxfixes-dev libxtst-dev libx11-dev libxft-dev libfontconfig-dev libsystemd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts the windows ask for: Japanese Gothic faces with the metrics of the designs
  fonts-ipafont-gothic
  # driving the real program under a virtual display
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox xrestop
  # the hosts it lives with: xscreensaver, and a session bus with a stand-in idle service
  xscreensaver dbus-daemon python3-dbus python3-gi
  # installing and packaging: the theme icon's PNG writer, the checks of the desktop entry and
  # the manual page, the Debian package's tools
  libpng-dev desktop-file-utils man-db dpkg-dev file fakeroot
  # the Windows module: cross compilers, its checks and Wine to run it
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 fonts-wine python3-pefile
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
