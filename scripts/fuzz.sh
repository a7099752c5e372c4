#!/usr/bin/env bash
# scripts/fuzz.sh BUILD BUDGET [TARGET ...]: runs the fuzz targets of the fuzz
# build in BUILD (all of them unless named), FUZZ_JOBS of them (default: the
# processor count) side by side, from their seed corpora, with the fuzz
# build's allocation limits, then replays the seeds against fuzz/readers.txt
# (scripts/fuzz-coverage.sh) when all of them ran. BUDGET is the stage's
# wall-clock seconds: the replay's share (FUZZ_REPLAY_SECONDS, default 5) is
# set aside, and the targets run in rounds of FUZZ_JOBS, each for the rest
# divided by the number of rounds, but never less than the floor of 10
# seconds. On fewer cores each target runs less, down to the floor. A crash,
# a sanitizer report, a leak, a hang or an allocation over the limit fails
# the run and leaves the input as BUILD/fuzz/findings/<target>-<kind>-<hash>.
# Prints the split and each target's final figures (executions per second,
# coverage).
set -uo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD BUDGET [TARGET ...]}
budget=${2:?usage: scripts/fuzz.sh BUILD BUDGET [TARGET ...]}
shift 2
floor=10
replay=${FUZZ_REPLAY_SECONDS:-5}
cd "$(dirname "$0")/.."
bin=$build/fuzz
targets=("$@")
all=0
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$bin/targets"  # every target the build made, as fuzz/CMakeLists.txt lists them
  all=1
fi
jobs=${FUZZ_JOBS:-$(nproc)}
rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
left=$budget
[ $all = 1 ] && left=$((budget - replay))
seconds=$(( left / rounds ))
[ $seconds -lt $floor ] && seconds=$floor
echo "fuzz: ${#targets[@]} targets, $jobs side by side: $rounds round(s) of $seconds s each" \
  "(budget $budget s$([ $all = 1 ] && echo ", $replay s of it for the coverage replay"), floor $floor s)"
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
if [ $all = 1 ]; then
  scripts/fuzz-coverage.sh "$build" || status=1
fi
exit $status
