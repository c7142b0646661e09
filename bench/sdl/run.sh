#!/usr/bin/env bash
# Window figures under a private Xvfb with Mesa's software renderer at 1280x720, set beside the bare
# SDL2 + OpenGL floor (sdl_floor) measured in the same run, runs interleaved, medians of RUNS (5):
#   start      exec -> first frame -> exit (--frames 1)
#   600 frames exec -> exit of 600 frames: the first screen, and a zoomed stage (zoomed.rec)
#   CPU part   of a frame (input, step, draw submission), median and 99th percentile
#   memory     peak resident, the window (first screen and zoomed, as MiB above the floor's peak)
#              and headless (600 frames)
# Each aim is printed as a ratio to the floor with its mark, "met" or "NOT met". Figures depend on
# the machine and on how busy it is: the load average is printed with them.
# Usage: bench/sdl/run.sh BUILD_DIR [RUNS]   (a Release build with holdfire, sdl_floor and sdl_measure)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [RUNS]" >&2
  exit 1
fi
build="$1"
runs="${2:-5}"
here="$(cd "$(dirname "$0")" && pwd)"
measure="$build/bench/sdl/sdl_measure"
floor="$build/bench/sdl/sdl_floor"
game="$build/app/holdfire"
for p in "$measure" "$floor" "$game"; do
  [ -x "$p" ] || { echo "run.sh: $p is not built" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "run.sh: xvfb-run is not installed (scripts/install-deps)" >&2; exit 1; }
# Everything below runs inside one private Xvfb.
if [ -z "${HF_RUN_SH_DISPLAY:-}" ]; then
  HF_RUN_SH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi
data="$(mktemp -d)"
out="$(mktemp -d)"
trap 'rm -rf "$data" "$out"' EXIT
export SDL_AUDIODRIVER=dummy

# One run of PROGRAM (after the tag and the frames to leave out); its figures line goes to $out/TAG.
one() {
  local tag="$1" skip="$2"
  shift 2
  "$measure" 1 "$skip" "$@" 2>/dev/null | grep '^run 1:' >>"$out/$tag" || {
    echo "run.sh: $tag: the run failed" >&2
    exit 1
  }
}

# Interleaved, so that a busy moment of the machine hits every program alike.
for ((i = 0; i < runs; ++i)); do
  one floor1 0 "$floor" 1
  one game1 0 "$game" --frames 1 --seed 1 --data-dir "$data"
  one floor600 10 "$floor" 600
  one game600 10 "$game" --frames 600 --seed 1 --data-dir "$data"
  one zoom600 100 "$game" --replay "$here/zoomed.rec" --frames 600 --data-dir "$data"
done
# Headless memory.
: >"$out/headless"
if [ -x /usr/bin/time ]; then
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -f "%M" -o "$out/h.$i" "$game" --headless --frames 600 --seed 1 --data-dir "$data" >/dev/null 2>&1 || true
    cat "$out/h.$i" >>"$out/headless"
  done
fi

# field TAG NAME: the median over the runs of one figure ("first frame", "exec to exit", ...).
field() {
  sed -E "s/.*$2 ([0-9.]+).*/\1/" "$out/$1" | sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) { print 0; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median_file() {
  sort -g "$1" | awk '{v[NR] = $1} END { if (NR == 0) { print 0; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# above NAME VALUE UNIT MARK FLOOR: one line, with how far VALUE lies above the floor's.
above() {
  awk -v name="$1" -v v="$2" -v unit="$3" -v mark="$4" -v fl="$5" 'BEGIN {
    d = v - fl
    printf "  %-34s %8.3f %-4s floor %8.3f  above %5.1f  (aim <= %s %s above)  %s\n", name, v, unit, fl, d, mark, unit, (d <= mark ? "met" : "NOT met")
  }'
}
# aim NAME VALUE UNIT MARK [FLOOR]: one line, with the ratio to the floor when one is given.
aim() {
  awk -v name="$1" -v v="$2" -v unit="$3" -v mark="$4" -v fl="${5:-}" 'BEGIN {
    if (fl != "") {
      r = fl > 0 ? v / fl : 0
      printf "  %-34s %8.3f %-4s floor %8.3f  ratio %5.2f  (aim <= %s x)  %s\n", name, v, unit, fl, r, mark, (r <= mark ? "met" : "NOT met")
    } else {
      printf "  %-34s %8.3f %-4s                       (aim <= %s %s)  %s\n", name, v, unit, mark, unit, (v <= mark ? "met" : "NOT met")
    }
  }'
}

echo "window figures, Xvfb and Mesa's software renderer at 1280x720, medians of $runs interleaved runs; load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown) on $(nproc 2>/dev/null || echo '?') cores"
echo "today's figures:"
for t in floor1 game1 floor600 game600 zoom600; do
  printf "  %-9s first frame %7.1f ms  exec to exit %6.3f s  process cpu %6.2f s  cpu part median %5.2f ms p99 %5.2f ms  whole frame median %5.2f ms  peak %6.1f MiB\n" \
    "$t" "$(field $t 'first frame')" "$(field $t 'exec to exit')" "$(field $t 'process cpu')" "$(field $t 'cpu median')" \
    "$(field $t 'cpu median [0-9.]+ ms p99')" "$(field $t 'whole frame median')" "$(field $t 'peak')"
done
echo "aims:"
aim "start (--frames 1, exec to exit)" "$(field game1 'exec to exit')" s 1.5 "$(field floor1 'exec to exit')"
aim "600 frames, first screen" "$(field game600 'exec to exit')" s 3 "$(field floor600 'exec to exit')"
aim "600 frames, zoomed stage" "$(field zoom600 'exec to exit')" s 3 "$(field floor600 'exec to exit')"
aim "CPU part of a frame, median" "$(field game600 'cpu median')" ms 0.5
aim "CPU part of a frame, p99" "$(field game600 'cpu median [0-9.]+ ms p99')" ms 1
aim "CPU part, zoomed stage, median" "$(field zoom600 'cpu median')" ms 0.5
aim "CPU part, zoomed stage, p99" "$(field zoom600 'cpu median [0-9.]+ ms p99')" ms 1
# The floor alone is mostly the software renderer's driver: the aim is what the game adds to it.
above "peak memory, window" "$(field game600 'peak')" MiB 25 "$(field floor600 'peak')"
above "peak memory, zoomed stage" "$(field zoom600 'peak')" MiB 25 "$(field floor600 'peak')"
if [ -s "$out/headless" ]; then
  aim "peak memory, headless" "$(awk '{print $1 / 1024}' "$out/headless" | median_file /dev/stdin)" MiB 32
fi
echo "  (the headless frame step of the real scene: BM_IngameZoomedFrame of bench_ingame above; aim <= 15 us)"
