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

exec python3 scripts/demo_headless.py build/linux/lumitrox "$PWD/build/demo/$(date +%Y%m%d-%H%M%S)"
