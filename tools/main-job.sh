#!/usr/bin/env bash
# The main job on the current release build: a sample object is saved as an
# object file under a fresh data root, the root is packed into "data.pak",
# and the object is loaded back through the pack and printed as text.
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
