#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is already there.
# Changes only what is missing, and undoes nothing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config python3 clang-format
  libfltk1.3-dev libxss-dev libxrandr-dev libxi-dev libxfixes-dev libxtst-dev libx11-dev libxft-dev libfontconfig-dev libsystemd-dev
  libxcb1-dev libxcb-screensaver0-dev libxcb-xinput-dev
  # the idle tool that the idle watcher's benchmark measures it beside on X (swayidle is below)
  xautolock
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts the windows ask for: Japanese Gothic faces with the metrics of the designs
  fonts-ipafont-gothic
  # driving the real program under a virtual display, and watching what it touches
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox xrestop strace
  # the build with sanitizers and the picture decoders' fuzzers (clang's libFuzzer)
  clang libclang-rt-14-dev
  # the hosts it lives with: xscreensaver, MATE's screen saver and the menus that MATE reads,
  # and a session bus with a stand-in idle service
  xscreensaver mate-screensaver mate-menus gir1.2-matemenu-2.0 dbus-daemon python3-dbus python3-gi
  # a Wayland desktop: sway run headless with XWayland, its idle tool, its screenshots, and the
  # libraries of the test's own keyboard and pointer on it
  sway swayidle xwayland grim libwayland-dev libxkbcommon-dev
  # the Wayland protocols' files that the idle watcher's and its tests' client code is generated
  # from, and KWin, the desktop here that offers ext-idle-notify-v1
  wayland-protocols plasma-wayland-protocols kwin-wayland
  # GNOME's compositor, run headless with Xwayland: its idle monitor and remote desktop on the
  # session bus, and PipeWire, which carries the screen-cast stream that the remote desktop's
  # absolute pointer moves over
  mutter gnome-shell gnome-session gnome-settings-daemon libglib2.0-bin pipewire-bin
  # lockers and holders of the desks the idle watcher must honour: xss-lock, xdg-screensaver,
  # KDE's power management (PowerDevil, with upowerd) and its kde-inhibit
  xss-lock xdg-utils powerdevil upower kde-cli-tools
  # Xfce's locker in Debian, which owns org.freedesktop.ScreenSaver itself, and the command line
  # tools that make the watcher's tests' clips and listen to its ActiveChanged
  light-locker ffmpeg libglib2.0-bin
  # a real player that asks the screen saver to hold off while it plays the test's clip
  vlc-bin vlc-plugin-base vlc-plugin-video-output
  # the X lockers that tell nobody (a hotkey's or xautolock's), and Cinnamon's screen saver with
  # the libraries its lock screen loads
  i3lock xsecurelock suckless-tools cinnamon-screensaver cinnamon-common gir1.2-cvc-1.0 gir1.2-caribou-1.0
  # installing and packaging: the theme icon's PNG writer, the checks of the desktop entry and
  # the manual page, the Debian package's tools
  libpng-dev desktop-file-utils man-db dpkg-dev file fakeroot fontconfig
  # the package's checks as Debian makes them: lintian, hardening-check (devscripts), the
  # AppStream validator and catalogue generator
  lintian devscripts appstream appstream-generator
  # the application menus of the other desktops, each read by its own library: Xfce's garcon,
  # LXQt's and LXDE's menu files, KDE's menu builder
  gir1.2-garcon-1.0 lxqt-panel lxmenu-data libkf5service-bin
  # the scalable theme icon drawn as GNOME draws it (librsvg), for its test
  librsvg2-bin
  # the Windows module: cross compilers, its checks and Wine to run it
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 fonts-wine python3-pefile
  # the benchmarks' instruction counts (callgrind), which a loaded machine does not move
  valgrind
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt and dpkg wait for a lock that another install holds instead of failing at once.
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
  local missing=() package
  for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
  done
  if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    apt_get update
    apt_get install --no-install-recommends "${missing[@]}"
  fi
}

# ---- The runner for the 32-bit module --------------------------------------------------------
# The kernel here may refuse 32-bit x86 code, so i386 programs go through qemu's user-mode
# emulator, registered with binfmt_misc. Bookworm's own qemu (7.2) cannot carry Wine; the
# one from bookworm-backports can. No package registers i386 on an amd64 host, so that entry
# is written here. Wine's 32-bit loader comes from wine32:i386. Where a step cannot be taken,
# the script says so and goes on: the tests of the 32-bit module then report themselves skipped.
# Wine reads the X server's monitors through Xinerama, whose library its own only recommends:
# without libxinerama1:i386 the 32-bit Wine takes the whole X screen for one monitor.

binfmt=/proc/sys/fs/binfmt_misc
i386_interpreter=/usr/libexec/qemu-binfmt/i386-binfmt-P
# An i386 ELF executable or shared object, as qemu's own binfmt configuration matches it.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

skip_i386() {
  echo "The 32-bit module's runner is not set up: $1. Its tests will be skipped."
}

# The address through which this machine reaches Debian's bookworm archive (a local mirror or
# a proxy as much as deb.debian.org): the first binary source for the suite bookworm in apt's
# configuration under $1, in one-line form (sources.list, *.list) or deb822 form (*.sources).
debian_mirror() {
  local apt=${1:-/etc/apt} file mirror
  for file in "$apt/sources.list" "$apt"/sources.list.d/*.list "$apt"/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    case $file in
      *.sources) mirror=$(mirror_in_deb822 "$file") ;;
      *) mirror=$(mirror_in_one_line_list "$file") ;;
    esac
    if [ -n "$mirror" ]; then
      echo "$mirror"
      return
    fi
  done
}

# "deb [option=value ...] URI SUITE COMPONENT ...", comments after "#".
mirror_in_one_line_list() {
  awk '{ sub(/#.*/, "") }
       $1 == "deb" {
         i = 2
         if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
         if ($(i + 1) == "bookworm") { print $i; exit }
       }' "$1"
}

# Stanzas of "Field: value" lines split by blank lines; a stanza may be switched off with
# "Enabled: no" and may list several types, addresses and suites.
mirror_in_deb822() {
  awk 'function has(list, word,   items, n, k) {
         n = split(list, items, /[ \t]+/)
         for (k = 1; k <= n; k++) if (items[k] == word) return 1
         return 0
       }
       function stanza_end() {
         if (has(types, "deb") && has(suites, "bookworm") && tolower(enabled) != "no") {
           split(uris, first, /[ \t]+/)
           print first[1]
           found = 1
           exit
         }
         types = suites = uris = enabled = ""
       }
       /^#/ { next }
       /^[ \t]*$/ { stanza_end(); next }
       {
         field = tolower($0); sub(/:.*/, "", field)
         value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
         if (field == "types") types = value
         else if (field == "suites") suites = value
         else if (field == "uris") uris = value
         else if (field == "enabled") enabled = value
       }
       END { if (!found) stanza_end() }' "$1"
}

has_backports_source() {
  grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/
}

add_backports_source() {
  has_backports_source && return
  local mirror
  mirror=$(debian_mirror)
  echo "Adding the bookworm-backports apt source at $mirror"
  $sudo tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null <<SOURCE
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCE
  apt_get update
}

install_qemu() {
  [ -x "$i386_interpreter" ] && return
  add_backports_source
  echo "Installing: qemu-user-static from bookworm-backports"
  apt_get install --no-install-recommends -t bookworm-backports qemu-user-static
}

# 0 if an entry for i386 programs is registered already, whoever made it.
i386_registered() {
  local entry
  for entry in "$binfmt"/*; do
    [ -f "$entry" ] && grep -qs "^magic 7f454c46010101000000000000000000020003" "$entry" && return 0
  done
  return 1
}

register_i386() {
  if [ ! -e "$binfmt/register" ] && ! $sudo mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    return 1
  fi
  i386_registered && return
  echo "Registering i386 programs with binfmt_misc"
  printf ':qemu-i386:M::%s:%s:%s:OPF\n' "$i386_magic" "$i386_mask" "$i386_interpreter" |
    $sudo tee "$binfmt/register" >/dev/null
}

install_wine32() {
  installed wine32:i386 && installed libxinerama1:i386 && return
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture to dpkg"
    $sudo dpkg --add-architecture i386
  fi
  echo "Installing: wine32:i386 libxinerama1:i386"
  apt_get update
  apt_get install --no-install-recommends wine32:i386 libxinerama1:i386
}

setup_i386_runner() {
  [ -x "$i386_interpreter" ] && i386_registered && installed wine32:i386 && installed libxinerama1:i386 && return
  if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
    skip_i386 "it needs root"
    return
  fi
  if [ ! -x "$i386_interpreter" ] && ! has_backports_source && [ -z "$(debian_mirror)" ]; then
    skip_i386 "no apt source for Debian bookworm tells where to find bookworm-backports"
    return
  fi
  install_qemu
  if ! register_i386; then
    skip_i386 "binfmt_misc cannot be mounted on $binfmt"
    return
  fi
  install_wine32
}

# Sourced (by its tests), it only defines its functions. "packages" or "i386-runner" takes one
# half alone (check.sh sets up the runner beside the first build); no argument takes both.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
    packages) install_missing ;;
    i386-runner) setup_i386_runner ;;
    "")
      install_missing
      setup_i386_runner
      ;;
    *)
      echo "usage: $0 [packages | i386-runner]" >&2
      exit 2
      ;;
  esac
fi
