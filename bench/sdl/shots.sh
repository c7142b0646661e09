#!/usr/bin/env bash
# The three pictures that a change to the renderer is checked on, at 1280x720 under a private Xvfb:
# the lobby, the in-game screen and the zoomed scope (bench/sdl/zoomed.rec), each at a fixed frame,
# so two builds give comparable PNGs. Compare two sets with bench/sdl/compare-shots.py.
# Usage: bench/sdl/shots.sh PROGRAM OUT_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM OUT_DIR" >&2
  exit 1
fi
game="$1"
dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${HF_SHOTS_DISPLAY:-}" ]; then
  HF_SHOTS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi
mkdir -p "$dir"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=dummy
# Replays, so that the stand-in services' delays count in frames and the banner shows alike.
printf 'seed 1\nframe 0 resize 1280 720\n' >"$data/lobby.rec"
printf 'seed 1\nframe 0 resize 1280 720\nframe 2 tap Btn_Go\n' >"$data/ingame.rec"
"$game" --replay "$data/lobby.rec" --frames 60 --data-dir "$data/lobby" --screenshot "$dir/lobby.png" >/dev/null 2>&1
"$game" --replay "$data/ingame.rec" --frames 90 --data-dir "$data/ingame" --screenshot "$dir/ingame.png" >/dev/null 2>&1
"$game" --replay "$here/zoomed.rec" --frames 300 --data-dir "$data/zoomed" --screenshot "$dir/zoomed.png" >/dev/null 2>&1
echo "shots: $dir/lobby.png $dir/ingame.png $dir/zoomed.png"
