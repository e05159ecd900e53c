#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: a normal build, a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets for a bounded time each. Any failure or sanitizer report fails.
# At the end, also after a failure, it prints each stage's wall time and the
# processor time (user + system) of everything the stage ran: on a shared
# machine the processor time is the figure to compare.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS="${JOBS:-$(nproc)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests never need a display or a sound device.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

stage_lines=()
running_stage=""
run_start=$(date +%s.%N)
times_file=$(mktemp)

# Sets cpu_now to the processor seconds (user + system) used so far by the
# finished children of this shell. `times` must run in this shell: in a
# command substitution it would answer for a subshell of its own.
read_cpu() {
  times > "$times_file"
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' \
                "$times_file")
}

# minutes:seconds of the difference of two times in seconds
span() { awk -v a="$1" -v b="$2" 'BEGIN { t = int(b - a + 0.5); printf "%d:%02d", t / 60, t % 60 }'; }

# stage NAME COMMAND...: runs one stage and notes its times.
stage() {
  local name=$1 wall0 cpu0
  shift
  echo "== $name"
  running_stage=$name
  wall0=$(date +%s.%N)
  read_cpu
  cpu0=$cpu_now
  "$@"
  read_cpu
  running_stage=""
  stage_lines+=("$(printf '%-24s %8s %8s' "$name" "$(span "$wall0" "$(date +%s.%N)")" "$(span "$cpu0" "$cpu_now")")")
}

print_stage_times() {
  local status=$?
  echo
  echo "== stage times (JOBS=$JOBS; wall, and processor time user + system of what the stage ran)"
  printf '%-24s %8s %8s\n' "stage" "wall" "cpu"
  local line
  for line in "${stage_lines[@]}"; do echo "$line"; done
  if [ -n "$running_stage" ]; then printf '%-24s %8s\n' "$running_stage" "failed"; fi
  read_cpu
  printf '%-24s %8s %8s\n' "whole run" "$(span "$run_start" "$(date +%s.%N)")" "$(span 0 "$cpu_now")"
  rm -f "$times_file"
  exit "$status"
}
trap print_stage_times EXIT

configure_build() { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build -j "$JOBS"; }
configure_asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE=ON -DQZ_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j "$JOBS"
}
configure_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON >/dev/null &&
    cmake --build build-fuzz -j "$JOBS" --target fuzz_all
}
# The sanitizer tree runs the same tests, slower: the normal run's times
# let CTest start the longest ones first, so none of them is left alone at
# the end of the run.
asan_tests() {
  local costs=Testing/Temporary/CTestCostData.txt
  if [ -f "build/$costs" ] && [ ! -f "build-asan/$costs" ]; then
    mkdir -p build-asan/Testing/Temporary && cp "build/$costs" "build-asan/$costs"
  fi
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 300
}

stage "setup" bash scripts/setup.sh
stage "build" configure_build
stage "tests" ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 120
stage "build with sanitizers" configure_asan
stage "tests with sanitizers" asan_tests
stage "build fuzz targets" configure_fuzz
stage "fuzz targets" env FUZZ_SECONDS="${FUZZ_SECONDS:-30}" ctest --test-dir build-fuzz --output-on-failure -j "$JOBS" --timeout 300
