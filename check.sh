#!/usr/bin/env bash
# Installs what is missing, checks the format of the C++ sources, then configures, builds and
# tests every configuration through the steps of its CMake workflow preset, and packs the zip
# for Windows users. A failed step does not stop the others: the run ends with one line a step
# (passed or failed, its tests, its minutes) and the count of tests over every preset, and
# exits non-zero if any step failed.
#
# The presets are built one after another, and each one's tests start as soon as its build is
# done, beside the next build and the other presets' tests: the tests spend much of their time
# waiting on their displays and Wine, which the builds use. Each step's output is shown whole
# once it ends.
set -uo pipefail
cd "$(dirname "$0")" || exit

if ! tools/install-deps.sh packages; then
  echo "Installing what the build needs failed: nothing was checked." >&2
  exit 1
fi

results=build/check
rm -rf "$results"
mkdir -p "$results"

# Every workflow preset in CMakePresets.json, in the order written there, and its steps.
workflows=$(python3 -c 'import json, sys; print(*(w["name"] for w in json.load(sys.stdin)["workflowPresets"]))' <CMakePresets.json)
step_of() { # workflow, step type: the name of the preset of that step
  python3 -c 'import json, sys
workflow = next(w for w in json.load(sys.stdin)["workflowPresets"] if w["name"] == sys.argv[1])
print(next(s["name"] for s in workflow["steps"] if s["type"] == sys.argv[2]))' "$1" "$2" <CMakePresets.json
}

# The counts of a test step's JUnit file: passed, failed, skipped. A test that did not run
# for any other reason than its own skip (a missing program, a failed fixture) counts as failed.
count_tests() {
  python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status, skip = case.get("status"), case.find("skipped")
    if status == "run":
        passed += 1
    elif status == "disabled" or (skip is not None and skip.get("message", "").startswith("SKIP_")):
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
PYTHON
}

now() { date +%s; }

# A step's result, one file a step: name, passed or failed, tests passed, failed, skipped, seconds.
record() { # name status passed failed skipped started
  echo "$1 $2 $3 $4 $5 $(($(now) - $6))" >"$results/$1.result"
}

# Shows a finished step's output in one piece, so that steps run side by side stay readable.
show_log() { # name
  echo "=== $1"
  cat "$results/$1.log"
}

check_format() {
  local started
  started=$(now)
  if git ls-files --cached --others --exclude-standard -z -- '*.cpp' '*.h' '*.hpp' |
    xargs -0 --no-run-if-empty clang-format --dry-run -Werror >"$results/format.log" 2>&1; then
    record format passed 0 0 0 "$started"
  else
    echo "The files above differ from .clang-format: run clang-format -i on them." >>"$results/format.log"
    record format failed 0 0 0 "$started"
  fi
  show_log format
}

# Configures and builds one workflow's preset; 0 if both went well.
build_preset() { # workflow
  local workflow=$1 configure build
  configure=$(step_of "$workflow" configure)
  build=$(step_of "$workflow" build)
  echo "--- ${workflow}: configure and build (started $(date +%T))"
  {
    cmake --preset "$configure" && cmake --build --preset "$build"
  } >"$results/$workflow.build.log" 2>&1
}

# Runs one workflow's tests and records the workflow's result.
test_preset() { # workflow started
  local workflow=$1 started=$2 test junit counts status
  test=$(step_of "$workflow" test)
  junit=$PWD/$results/$workflow.junit.xml
  if ctest --preset "$test" --output-junit "$junit" >"$results/$workflow.test.log" 2>&1; then
    status=passed
  else
    status=failed
  fi
  counts="0 1 0" # no file: the tests did not run, which counts as one failure
  [ -f "$junit" ] && counts=$(count_tests "$junit")
  cat "$results/$workflow.build.log" "$results/$workflow.test.log" >"$results/$workflow.log"
  # shellcheck disable=SC2086 # the three counts
  record "$workflow" "$status" $counts "$started"
  show_log "$workflow"
}

# The 32-bit module's runner under Wine (qemu, the 32-bit Wine) is set up before any build, not
# beside one: dpkg keeps the C library of both architectures at one version, so installing the
# 32-bit Wine may upgrade the C library's headers that a build is reading.
set_up_runner() {
  local started
  started=$(now)
  if tools/install-deps.sh i386-runner >"$results/i386-runner.log" 2>&1; then
    record i386-runner passed 0 0 0 "$started"
  else
    record i386-runner failed 0 0 0 "$started"
  fi
  show_log i386-runner
}

pack_zip() {
  local started zip
  started=$(now)
  if zip=$(dist/windows_zip.py 2>"$results/zip.log") && python3 dist/tests/test_windows_zip.py "$zip" . >>"$results/zip.log" 2>&1; then
    record zip passed 0 0 0 "$started"
  else
    record zip failed 0 0 0 "$started"
  fi
  show_log zip
}

set_up_runner
check_format
testers=()
for workflow in $workflows; do
  started=$(now)
  if build_preset "$workflow"; then
    test_preset "$workflow" "$started" &
    testers+=($!)
  else
    cp "$results/$workflow.build.log" "$results/$workflow.log"
    record "$workflow" failed 0 1 0 "$started"
    show_log "$workflow"
  fi
done
pack_zip
for tester in "${testers[@]}"; do
  wait "$tester"
done

# The report: one line a step, then the tests over every preset. A step that failed without
# a test failing (the format, a build, the zip) counts as one failed test, so that the closing
# line never reads as a clean run when something broke.
echo
echo "=== summary"
total_passed=0 total_failed=0 any_failed=0
for step in format i386-runner $workflows zip; do
  if [ -f "$results/$step.result" ]; then
    read -r name status passed failed skipped seconds <"$results/$step.result"
  else # the step ended before it could say how it went
    name=$step status=failed passed=0 failed=1 skipped=0 seconds=0
  fi
  minutes=$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s / 60 }')
  tests=""
  if [[ " $workflows " == *" $name "* ]]; then
    tests="$passed passed, $failed failed, $skipped skipped"
  fi
  printf '%-14s %-7s %-40s %5s min\n' "$name" "$status" "$tests" "$minutes"
  if [ "$status" = failed ]; then
    any_failed=1
    [ "$failed" -eq 0 ] && failed=1
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done
echo "$total_passed passed, $total_failed failed"
exit "$any_failed"
