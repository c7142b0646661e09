#!/usr/bin/env bash
# Window figures under a private Xvfb with Mesa's software renderer at 1280x720, five runs each:
# the bare SDL2 + OpenGL floor, holdfire on its first screen, and holdfire in a zoomed stage.
# Usage: bench/sdl/run.sh BUILD_DIR   (a Release build with holdfire, sdl_floor and sdl_measure)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 1
fi
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
measure="$build/bench/sdl/sdl_measure"
for p in "$measure" "$build/bench/sdl/sdl_floor" "$build/app/holdfire"; do
  [ -x "$p" ] || { echo "run.sh: $p is not built" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "run.sh: xvfb-run is not installed (scripts/install-deps)" >&2; exit 1; }
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=dummy
run() { xvfb-run -a -s "-screen 0 1280x720x24" "$measure" 5 10 "$@" 2>/dev/null | tail -1; }
echo "floor (clear and present):   $(run "$build/bench/sdl/sdl_floor" 300)"
echo "holdfire, first screen:      $(run "$build/app/holdfire" --frames 300 --seed 1 --data-dir "$data")"
zoomed() { xvfb-run -a -s "-screen 0 1280x720x24" "$measure" 5 100 "$@" 2>/dev/null | tail -1; }
echo "holdfire, zoomed stage:      $(zoomed "$build/app/holdfire" --replay "$here/zoomed.rec" --frames 420 --data-dir "$data")"
