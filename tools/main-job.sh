#!/usr/bin/env bash
# The main job on the current release build: writes a sample object stream and
# dumps it as text. Arguments, when given, go to bfdump itself.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/tools/bfdump/bfdump
if [ $# -gt 0 ]; then exec "$bin" "$@"; fi
"$bin" sample build/sample.bin
exec "$bin" dump build/sample.bin
