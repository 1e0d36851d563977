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
# Without a skin of the caller's ("/I:file"), the runtime shows the default
# panel that the build placed beside it (resources/skin, scripts/make-skin.py).
skin_given=0
for arg in "$@"; do
  case "$arg" in
    /I*|-I*) skin_given=1 ;;
  esac
done
if [ "$skin_given" = 0 ] && [ -f "$BUILD_DIR/DefaultSkin.ini" ]; then
  set -- "/I:DefaultSkin.ini" "$@"
fi
exec "$BUILD_DIR/vexo_runtime" "$@"
