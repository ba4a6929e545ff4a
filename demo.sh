#!/usr/bin/env bash
# Installs what is missing, builds the saver and runs it. On a desktop it runs full screen
# until you touch the mouse or keyboard; with no display it runs under a virtual one for a
# few seconds and leaves screenshots of the run in a folder whose path it prints.
#
# Under the virtual display every step has a time limit, and the script stops only the
# processes it started itself, by the ids it got when it started them.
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
xvfb_pid=""
saver_pid=""

# Ends one of our processes: politely, then for sure after a few seconds.
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
trap 'stop "$saver_pid"; stop "$xvfb_pid"' EXIT
trap 'exit 130' INT TERM

# Polls a condition ten times a second, for at most $1 seconds.
within() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The server writes the display number it took into this file once it listens.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb_pid=$!
if ! within 20 grep -q . "$out/display"; then
  echo "The virtual display did not start." >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$out/display")"
rm "$out/display"

build/linux/lumitrox /S &
saver_pid=$!
for shot in $(seq -w 1 16); do
  sleep 0.4
  timeout 10 import -window root "$out/show-$shot.png" || true
done
timeout 10 xdotool key space || true
saver_ended() { ! kill -0 "$saver_pid" 2>/dev/null; }
if ! within 15 saver_ended; then
  echo "The saver did not end after a key press; it was stopped." >&2
  exit 1
fi
wait "$saver_pid" || true
saver_pid=""
echo "The saver ran for about 7 s under a virtual display; screenshots: $out"
