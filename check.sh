#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

for preset in $(cmake --list-presets=configure 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p'); do
  echo "=== ${preset}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if cmake --list-presets=test 2>/dev/null | grep -q "\"${preset}\""; then
    ctest --preset "$preset"
  fi
done

echo "=== the zip for Windows users"
zip=$(dist/windows_zip.py)
/usr/bin/python3 dist/tests/test_windows_zip.py "$zip" .
