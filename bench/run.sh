#!/usr/bin/env bash
# Runs every benchmark from build/linux (built by the linux preset; this builds nothing) on a
# private 1920 x 1080 Xvfb and prints their figures. Usage: bench/run.sh [STARTUP_RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
runs=${1:-40}

for target in lumitrox bench/lumitrox-bench-startup bench/lumitrox-bench-startup-floor bench/lumitrox-bench-subwait bench/lumitrox-bench-draw; do
  if [ ! -x "$build/$target" ]; then
    echo "missing $build/$target: build the linux preset first" >&2
    exit 1
  fi
done

# The server tells us its display number once it listens; no fixed number can clash.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 200); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
echo "Xvfb 1920x1080 on $DISPLAY; $(nproc) processors: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

echo
echo "=== start-up"
"$build/bench/lumitrox-bench-startup" "$runs" "$build/lumitrox" /P -- "$build/bench/lumitrox-bench-startup-floor"

echo
echo "=== SubWait"
"$build/bench/lumitrox-bench-subwait"

echo
echo "=== one drawn change"
"$build/bench/lumitrox-bench-draw" 300
