#!/usr/bin/env bash
# Runs each test program of a build whole, once, in parallel: CTest runs them
# one test per process, so this is where a test that needs state an earlier
# test left behind (or that leaves state behind) fails.
# Usage: scripts/run-test-programs.sh BUILD-DIR [JOBS]
set -uo pipefail
dir=$(cd "$1" && pwd) || exit 1
jobs=${2:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Each program CTest runs with a test filter, with the working directory of its tests.
ctest --test-dir "$dir" --show-only=json-v1 | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command", [])
    if len(command) > 1 and any(a.startswith("--gtest_filter=") for a in command[1:]):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        seen.setdefault(command[0], props.get("WORKING_DIRECTORY", "."))
for program, folder in sorted(seen.items()):
    print(folder + "\t" + program)
' > "$logs/programs" || exit 1

run() {  # run FOLDER<TAB>PROGRAM: its output kept only when it fails
  local folder=${1%%$'\t'*} program=${1#*$'\t'}
  local log="$logs/$(basename "$program").log"
  if (cd "$folder" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 1800 "$program" --gtest_brief=1) >"$log" 2>&1; then
    rm -f "$log"
  else
    echo "FAILED whole: $program"
  fi
}
export -f run
export logs
start=$(date +%s)
tr '\n' '\0' < "$logs/programs" | xargs -0 -P "$jobs" -I{} bash -c 'run "$1"' _ {}
count=$(wc -l < "$logs/programs")
failed=$(find "$logs" -name '*.log' | wc -l)
for log in "$logs"/*.log; do
  [ -e "$log" ] || continue
  echo "---- $(basename "$log" .log)"
  tail -n 40 "$log"
done
echo "whole test programs: $((count - failed)) passed, $failed failed ($(( $(date +%s) - start )) s)"
[ "$failed" -eq 0 ]
