#!/usr/bin/env bash
# scripts/fuzz-coverage.sh BUILD: replays each fuzz target's seed corpus once
# (-runs=0 -print_coverage=1, the fuzz build in BUILD, FUZZ_JOBS side by side)
# and checks fuzz/readers.txt against it: every reader listed there must
# have a covered edge in the target named beside it. The seeds alone decide,
# so the result is the same on every run. Fails naming each reader missed,
# and at once on a build that is not Debug.
set -uo pipefail
build=${1:?usage: scripts/fuzz-coverage.sh BUILD}
cd "$(dirname "$0")/.."
# Only a Debug build keeps the readers as functions of their own: an
# optimised one inlines them into their callers, and they would read as missed.
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ "$type" != Debug ]; then
  echo "fuzz-coverage: $build is not a Debug build (CMAKE_BUILD_TYPE=${type:-unset} in $build/CMakeCache.txt), whose inlined readers would all read as missed" >&2
  exit 1
fi
bin=$build/fuzz
list=fuzz/readers.txt
read -ra limits <"$bin/limits"  # written by fuzz/CMakeLists.txt
mkdir -p "$bin/logs"
mapfile -t targets < <(awk '!/^#/ && NF { print $1 }' "$list" | sort -u)

# The functions with a covered edge, one per line, named up to their
# parameters; a covered lambda also names the function it is written in.
replay() {  # replay TARGET
  local target=$1
  if ! "$bin/fuzz_$target" "${limits[@]}" -runs=0 -print_coverage=1 "$bin/seeds/$target" \
      >"$bin/logs/$target.replay" 2>&1; then
    echo "fuzz-coverage: the seeds of $target do not replay cleanly (see $bin/logs/$target.replay)" >&2
    return 1
  fi
  perl -ne 'next unless /^COVERED_FUNC: hits: \d+ edges: (\d+)\/\d+ (.*) \S+$/ && $1 > 0;
    (my $f = $2) =~ s/\(anonymous namespace\):://g;
    (my $name = $f) =~ s/\(.*//;
    print "$name\n";
    print "$1\n" while $f =~ /([\w:~]+)\([^()]*\)::\$/g;' "$bin/logs/$target.replay" |
    sort -u >"$bin/logs/$target.covered"
}

jobs=${FUZZ_JOBS:-$(nproc)}
status=0
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || status=1; done
  replay "$target" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
[ $status = 0 ] || exit 1

missed=0
while read -r target reader; do
  if ! grep -qxF -- "$reader" "$bin/logs/$target.covered"; then
    echo "fuzz-coverage: $reader: no covered edge in fuzz_$target's seeds" >&2
    missed=$((missed + 1))
  fi
done < <(awk '!/^#/ && NF { target = $1; sub(/^[ \t]*[^ \t]+[ \t]+/, ""); print target, $0 }' "$list")
total=$(awk '!/^#/ && NF' "$list" | wc -l)
echo "fuzz-coverage: $((total - missed)) of $total readers entered by their targets' seeds"
[ $missed = 0 ]
