#!/usr/bin/env bash
# Installs the dependencies, builds the runtime program and the host-link
# client alone (without sanitizers, no tests or benchmarks) and starts the
# runtime from the build directory, which is its program directory.
# Arguments go to the runtime. The runtime itself says on standard error
# where its host link listens, once the link is up.
# Without a display the runtime runs on SDL's offscreen driver.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VEXO_BUILD_DIR:-build}"
bash scripts/install-deps.sh
# The runtime target brings the default skin with it.
VEXO_BUILD_TARGETS="vexo_runtime vexo_link" VEXO_SANITIZE=0 bash scripts/build.sh "$BUILD_DIR"
PROGRAM_DIR="$(cd "$BUILD_DIR" && pwd)"
echo "vexo_runtime: program directory $PROGRAM_DIR (containers VexoE.Dat and SysInfo.Dat, settings System.ini)"
echo "vexo_runtime: host-link client $PROGRAM_DIR/vexo_link"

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
