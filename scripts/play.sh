#!/usr/bin/env bash
# Sets up a Debian 12 machine (scripts/setup.sh), builds the game and starts
# it. The game needs a display; it finds its content from its own place, so
# it may be started from any folder afterwards: build/src/game
#
#   BUILD_DIR   the build folder (build)
#   JOBS        parallel build jobs (all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
# A new folder is configured with Ninja. A folder configured before keeps the
# generator it was configured with (its CMakeCache.txt names it): it is built
# as it is, or configured again with that generator when its configuring
# never finished.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
elif [ ! -f "$BUILD_DIR/CMakeFiles/cmake.check_cache" ]; then
  GENERATOR=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD_DIR/CMakeCache.txt")
  cmake -S . -B "$BUILD_DIR" ${GENERATOR:+-G "$GENERATOR"} >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target game
exec "$BUILD_DIR/src/game"
