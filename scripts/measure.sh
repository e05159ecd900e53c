#!/usr/bin/env bash
# Measures the whole game in a real window without a GPU: starts an Xvfb of
# its own, runs the game through tools/measure/measure_game (a new player,
# the first level replaced by a full 17 x 12 board that is played with
# swaps) several times, and prints the median of each figure with its target:
#
#   first frame       seconds from start to the first frame shown
#   menu idle CPU     % of one core while the new-player form is left alone,
#                     with the title music playing and, in runs of their own,
#                     with no sound device (no music)
#   idle wake-ups     per second in that stretch: the main thread's, and all
#                     threads' (the sound thread's too)
#   cascade CPU       % of one core while the full board plays
#   peak memory       MB resident at most (VmHWM), and the largest resident
#                     total seen split into shared libraries, heap and the
#                     rest (the process's own memory map)
#
# Usage: scripts/measure.sh [build dir] [seconds per stretch] [runs]
#   (defaults: build, 10, 3). GAME=<program> measures another build's game
#   with this build's driver (e.g. a build of an older commit).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
STRETCH=${2:-10}
RUNS=${3:-3}
GAME=${GAME:-$BUILD/src/game}
DRIVER=$BUILD/tools/measure/measure_game
LEVELTOOL=$BUILD/tools/leveltool/leveltool
# The driver, the level tool and the game are built first (nothing to do
# when they are up to date), so the script works right after scripts/play.sh.
if [ -f "$BUILD/CMakeCache.txt" ]; then
  built=$(cmake --build "$BUILD" --target game measure_game leveltool 2>&1) ||
    { echo "$built" >&2; echo "measure: building game, measure_game and leveltool failed" >&2; exit 2; }
fi
for f in "$GAME" "$DRIVER" "$LEVELTOOL"; do
  [ -x "$f" ] || { echo "measure: $f is missing (build first)" >&2; exit 2; }
done
command -v Xvfb > /dev/null || { echo "measure: Xvfb is missing (scripts/setup.sh)" >&2; exit 2; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/measure.XXXXXX")
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2> /dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

# An Xvfb on a free display number of its own choosing.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$TMP/display" 2> "$TMP/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -s "$TMP/display" ] && break
  sleep 0.1
done
[ -s "$TMP/display" ] || { echo "measure: Xvfb did not start" >&2; cat "$TMP/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$TMP/display")"
unset LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8

"$LEVELTOOL" to-level "$ROOT/tools/measure/full_board.txt" "$TMP/full_board.xml" > /dev/null

for run in $(seq "$RUNS"); do
  work="$TMP/run$run"
  mkdir -p "$work/ldata/en/data/levels" "$work/home"
  cp "$TMP/full_board.xml" "$work/ldata/en/data/levels/ep1_01.xml"
  if ! "$DRIVER" "$GAME" "$work" "$STRETCH" > "$TMP/figures$run"; then
    echo "measure: run $run failed; the game's log:" >&2
    tail -n 30 "$work/game.log" >&2 || true
    exit 1
  fi
  # The still form again without a sound device (no music): a run of its own.
  quiet="$TMP/silent$run"
  mkdir -p "$quiet/ldata/en/data/levels" "$quiet/home"
  if ! MEASURE_SILENT=1 "$DRIVER" "$GAME" "$quiet" "$STRETCH" idle > "$TMP/figures-silent$run"; then
    echo "measure: silent run $run failed; the game's log:" >&2
    tail -n 30 "$quiet/game.log" >&2 || true
    exit 1
  fi
  sed -i '/^first_frame_s /d' "$TMP/figures-silent$run"  # the first frame is the full runs'
  if [ "$run" = 1 ]; then grep -m1 "QZSDLBackend: window [0-9]" "$work/game.log" | sed 's/^/measure: /' || true; fi
done

# The median of a figure over the runs, and every run's value.
figure() {
  local values
  values=$(awk -v k="$1" '$1 == k { print $2 }' "$TMP"/figures* | sort -g)
  local n
  n=$(echo "$values" | grep -c . || true)
  [ "$n" -gt 0 ] || { echo "measure: no value for $1" >&2; exit 1; }
  printf '%-38s %8s   (runs: %s)   target %s\n' "$2" "$(echo "$values" | sed -n "$(((n + 1) / 2))p")" \
    "$(echo "$values" | tr '\n' ' ' | sed 's/ $//')" "$3"
}
echo "measure: $RUNS runs of $STRETCH s per stretch, median of each figure"
figure first_frame_s "first frame (s)" "<= 0.3"
figure menu_idle_cpu_percent_music "menu idle CPU, music (%)" "<= 1"
figure menu_idle_cpu_percent_silent "menu idle CPU, silent (%)" "<= 0.3"
figure idle_wakeups_main_per_s_silent "idle wake-ups/s, silent" "<= 5"
figure idle_wakeups_all_per_s_silent "idle wake-ups/s, silent, all threads" "-"
figure idle_wakeups_main_per_s_music "idle wake-ups/s, music" "-"
figure idle_wakeups_all_per_s_music "idle wake-ups/s, music, all threads" "-"
figure cascade_cpu_percent "cascade CPU (%)" "<= 15"
figure peak_memory_mb "peak memory (MB)" "<= 55"
figure peak_libraries_mb "peak memory, libraries (MB)" "-"
figure peak_heap_mb "peak memory, heap (MB)" "-"
figure peak_other_mb "peak memory, other (MB)" "-"
