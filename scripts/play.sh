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
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target game
exec "$BUILD_DIR/src/game"
