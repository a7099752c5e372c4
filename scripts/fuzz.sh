#!/usr/bin/env bash
# scripts/fuzz.sh BUILD SECONDS [TARGET ...]: runs the fuzz targets of the fuzz
# build in BUILD (all of them unless named) for SECONDS each, FUZZ_JOBS of
# them (default: the processor count) side by side, from their seed corpora,
# with the fuzz build's allocation limits. A crash, a
# sanitizer report, a leak, a hang or an allocation over the limit fails the
# run and leaves the input as BUILD/fuzz/findings/<target>-<kind>-<hash>.
# Prints each target's final figures (executions per second, coverage).
set -uo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET ...]}
seconds=${2:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET ...]}
shift 2
cd "$(dirname "$0")/.."
bin=$build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(objects pack bits tablebits settings xml dump textures materials meshes models heightmaps)
fi
read -ra limits <"$bin/limits"  # written by fuzz/CMakeLists.txt
limits+=(-max_len=65536)
mkdir -p "$bin/findings" "$bin/logs"

run() {  # run TARGET
  local target=$1 dict=fuzz/chunks.dict
  case $target in settings|xml) dict=fuzz/text.dict ;; esac
  mkdir -p "$bin/corpus/$target"
  "$bin/fuzz_$target" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$bin/findings/$target-" \
    "$bin/corpus/$target" "$bin/seeds/$target" >"$bin/logs/$target.log" 2>&1
}

jobs=${FUZZ_JOBS:-$(nproc)}
rm -f "$bin"/logs/*.status
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  ( run "$target"; echo $? >"$bin/logs/$target.status" ) &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$bin/logs/$target.status")" = 0 ]; then result=ok; else result=FAILED; status=1; fi
  last=$(grep -E '^#[0-9]+' "$bin/logs/$target.log" | tail -1)
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$bin/logs/$target.log")
  printf '%-11s %-6s %s exec/s, %s\n' "$target" "$result" "${execs:-?}" \
    "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$last")"
  if [ "$result" = FAILED ]; then
    grep -E 'ERROR|SUMMARY|fuzz:|Test unit written' "$bin/logs/$target.log" | head -5 | sed 's/^/    /'
  fi
done
exit $status
