#!/usr/bin/env bash
# The main job on the current release build: a sample object is saved as an
# object file under a fresh data root, the root is packed into "data.pak",
# and the object is loaded back through the pack and printed as text. Then
# the demo data set is written under a second root, packed the same way and
# every object of it loaded back through its "data.pak". Last the game runs
# headless from a copy beside that "data.pak" for 60 frames and writes the
# last one to build/demo-frame.png; the job ends with the game's exit status
# and fails when the picture is missing.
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
# Raw height files are read loose, from beside the program, never from the pack.
cp -r "$work/demo/Heightmaps" "$work/demopacked/"
"$bin/demodata/demodata" --check "$work/demopacked"

# The game: a copy of the program beside the pack (its data root is the folder
# of its own file), user settings in a fresh folder so none change the picture.
cp build/release/gGame/gGame "$work/demopacked/brazenfall"
mkdir -p "$work/config"
frame=build/demo-frame.png
rm -f "$frame"
set +e
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_CONFIG_HOME="$work/config" \
  BRAZENFALL_FRAMES=60 BRAZENFALL_DUMP_LAST="$frame" "$work/demopacked/brazenfall" 2> "$work/game.log"
status=$?
set -e
cat "$work/game.log" >&2
echo "game exit status $status"
if [ ! -f "$frame" ]; then
  echo "no picture: $frame was not written" >&2
  [ "$status" -ne 0 ] || status=1
else
  echo "picture: $frame"
fi
grep '^demo run: ' "$work/game.log" || echo "no frame-time line" >&2
exit "$status"
