#!/usr/bin/env bash
# Installs what is missing, checks the format of the C++ sources, then configures, builds and
# tests every configuration through its CMake workflow preset.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

echo "=== format"
if ! git ls-files --cached --others --exclude-standard -z -- '*.cpp' '*.h' '*.hpp' |
  xargs -0 --no-run-if-empty clang-format --dry-run -Werror; then
  echo "The files above differ from .clang-format: run clang-format -i on them." >&2
  exit 1
fi

# Every workflow preset in CMakePresets.json, in the order written there.
workflows=$(python3 -c 'import json, sys; print(*(w["name"] for w in json.load(sys.stdin)["workflowPresets"]))' <CMakePresets.json)
for preset in $workflows; do
  echo "=== ${preset}"
  cmake --workflow --preset "$preset"
done

echo "=== the zip for Windows users"
zip=$(dist/windows_zip.py)
python3 dist/tests/test_windows_zip.py "$zip" .
