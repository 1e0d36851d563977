#!/usr/bin/env bash
# Installs the dependencies, builds the runtime (without sanitizers) and
# starts it from the build directory. Arguments go to the runtime.
# Without a display the runtime runs on SDL's offscreen driver.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VEXO_BUILD_DIR:-build}"
bash scripts/install-deps.sh
VEXO_SANITIZE=0 bash scripts/build.sh "$BUILD_DIR"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi
exec "$BUILD_DIR/vexo_runtime" "$@"
