#!/usr/bin/env bash
# The main job on the current release build: a sample object is saved as an
# object file under a fresh data root, the root is packed into "data.pak",
# and the object is loaded back through the pack and printed as text. Then
# the demo data set is written under a second root, packed the same way and
# every object of it loaded back through its "data.pak". Then the game runs
# headless from a copy beside that "data.pak" for 60 frames and writes the
# last one to build/demo-frame.png; last it runs "Watch" (the attract mode's
# match in the arena) to its end and the menu's return, then again to the
# match's first frame, its first hit and its last frame, writing those
# pictures and a summary; then the same match over the LAN
# (tools/lan-match.sh: a host and a client, their end states side by side).
# The job ends with the first failing run's status and fails when a picture
# is missing, the match ended without a winner or the LAN runs did not end
# it in one state.
# Arguments, when given, go to bfdump itself.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/tools
if [ $# -gt 0 ]; then exec "$bin/bfdump/bfdump" "$@"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/loose" "$work/packed"
relative=$("$bin/bfdump/bfdump" save "$work/loose")
echo "saved $relative"
"$bin/bfpack/bfpack" "$work/loose" "$work/packed/data.pak"
echo "packed $(stat -c %s "$work/packed/data.pak") bytes into data.pak"
"$bin/bfdump/bfdump" load "$work/packed" "$relative"

mkdir -p "$work/demo" "$work/demopacked"
"$bin/demodata/demodata" "$work/demo"
"$bin/bfpack/bfpack" "$work/demo" "$work/demopacked/data.pak"
echo "packed $(stat -c %s "$work/demopacked/data.pak") bytes of demo data into data.pak"
# Raw height files and music tracks are read loose, from beside the program, never from the pack.
cp -r "$work/demo/Heightmaps" "$work/demopacked/"
cp -r "$work/demo/Sounds" "$work/demopacked/"
"$bin/demodata/demodata" --check "$work/demopacked"

# The game: a copy of the program beside the pack (its data root is the folder
# of its own file), user settings in a fresh folder so none change the picture.
cp build/release/gGame/gGame "$work/demopacked/brazenfall"
mkdir -p "$work/config"

# run_game FRAMES PICTURE LOG [FRAMELOG]: one headless run of FRAMES frames
# whose last frame is written to PICTURE, its log to LOG (and a line per
# frame to FRAMELOG); the game's exit status, or 1 when the picture is missing.
run_game() {
  local frames=$1 picture=$2 log=$3 framelog=${4:-} status
  rm -f "$picture"
  set +e
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$work/config" \
    BRAZENFALL_FRAMES="$frames" BRAZENFALL_DUMP_LAST="$picture" ${framelog:+"BRAZENFALL_FRAME_LOG=$framelog"} \
    "$work/demopacked/brazenfall" 2> "$log"
  status=$?
  set -e
  if [ ! -f "$picture" ]; then
    echo "no picture: $picture was not written" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  return "$status"
}

frame=build/demo-frame.png
status=0
run_game 60 "$frame" "$work/game.log" || status=$?
cat "$work/game.log" >&2
echo "game exit status $status"
[ ! -f "$frame" ] || echo "picture: $frame"
grep '^demo run: ' "$work/game.log" || echo "no frame-time line" >&2
[ "$status" -eq 0 ] || exit "$status"

# "Watch": left without input, the menu's attract mode starts the arena after
# 150 frames (3000 ticks at 20 a frame); the fighters' state machines play the
# match to a winner (a knock-out, or more health after 6000 ticks) and the
# menu returns 600 ticks after its end, all within 340 frames. The arena's
# variables, printed as it ends, give the result and the first hit's tick;
# repeat runs stop at the match's first frame, its first hit and its last
# frame (whose frame-log line holds the end-state hash).
attract=150
start=build/watch-start.png
hit=build/watch-hit.png
end=build/watch-end.png
run_game $((attract + 340)) "$work/watch.png" "$work/watch.log" || status=$?
cat "$work/watch.log" >&2 2>/dev/null || true
echo "watch exit status $status"
arena='map 0000DE3000000012'
variables=$(grep -m1 "^$arena variables: " "$work/watch.log" || true)
value() { sed -n "s/.* $1 \([-0-9.e+]*\).*/\1/p" <<< "$variables"; }
frames=$(sed -n "s/^$arena ended after \([0-9]*\) frames$/\1/p" "$work/watch.log" | head -1)
winner=$(value demo_winner)
first_hit=$(value demo_first_hit_tick)
if [ "$status" -eq 0 ] && [ -n "$frames" ] && [ -n "$first_hit" ]; then
  run_game $((attract + 1)) "$start" "$work/start.log" || status=$?
  [ "$status" -ne 0 ] || run_game $((attract + ${first_hit%.*} / 20 + 1)) "$hit" "$work/hit.log" || status=$?
  [ "$status" -ne 0 ] || run_game $((attract + frames)) "$end" "$work/end.log" "$work/end-frames.log" || status=$?
fi
case "$winner" in 1) won=red ;; 2) won=blue ;; *) won=none ;; esac
state=$(tail -n 1 "$work/end-frames.log" 2>/dev/null | sed -n 's/.* state \([0-9A-F]*\).*/\1/p')
work_line=$(grep '^demo run: ' "$work/watch.log" | sed -n 's/.*\(median [0-9.]* ms, 95th percentile [0-9.]* ms\).*/\1/p')
echo "watch summary: ${frames:-?} frames, winner $won, hits landed red $(value demo_hits_red) blue $(value demo_hits_blue)," \
  "health red $(value demo_health_red) blue $(value demo_health_blue), first hit at tick ${first_hit:-?}," \
  "work per frame ${work_line:-?}, end-state hash ${state:-?}"
echo "pictures: $frame $start $hit $end"
# The frame figures bench/game_frame measures (8 workers, 640 x 480): the
# arena's "Watch" frame against demo-1's still cube and a clear-and-present
# frame, measured alternately in one run.
figures=$(build/release/bench/game_frame --frames=300 --benchmark_filter='BM_Frames/8' 2>&1 | grep '^frames ' || true)
echo "frame figures: ${figures:-not measured (bench/game_frame did not run)}"
if [ "$status" -eq 0 ] && [ "$won" = none ]; then
  echo "watch: the match ended without a winner" >&2
  status=1
fi
[ "$status" -ne 0 ] || tools/lan-match.sh "$work/demopacked" || status=$?
exit "$status"
