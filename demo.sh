#!/usr/bin/env bash
# Installs what is missing, builds the saver and runs it. On a desktop it runs full screen
# until you touch the mouse or keyboard; with no display it runs under a virtual one for a
# few seconds and leaves screenshots of the run in a folder whose path it prints.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target lumitrox

if [ -n "${DISPLAY:-}" ]; then
  exec build/linux/lumitrox /S
fi

out="$PWD/build/demo/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null)
read -r number <&3
export DISPLAY=":${number}"
xvfb_pid=$(pgrep -n -x Xvfb)
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT

build/linux/lumitrox /S &
saver=$!
for shot in $(seq -w 1 16); do
  sleep 0.4
  import -window root "$out/show-$shot.png"
done
xdotool key space
wait "$saver"
echo "The saver ran for about 7 s under a virtual display; screenshots: $out"
