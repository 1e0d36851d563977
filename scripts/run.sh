#!/usr/bin/env bash
# Installs the dependencies, builds the runtime program and the host-link
# client alone (without sanitizers, no tests or benchmarks) and starts the
# runtime from the build directory, which is its program directory.
# Arguments go to the runtime. The runtime itself says on standard error
# where its host link listens, once the link is up.
# Without a display the runtime runs on SDL's offscreen driver.
#
# With --example (the first argument) it also builds the example's
# simulated field device, places it in the program directory's "Drivers"
# folder, starts the runtime, waits for its host link, downloads the
# example project of examples/demo with vexo_link and starts the run; the
# runtime then keeps running in the foreground until it is closed. The
# other arguments go to the runtime as without it.
# For the tests: VEXO_PROGRAM_DIR names another program directory, which
# gets a copy of the built runtime, its skin and icons and the driver (and
# a System.ini whose host link takes a free port); VEXO_SKIP_BUILD=1 uses
# the programs already built in the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

example=0
if [ "${1:-}" = "--example" ]; then
  example=1
  shift
fi

BUILD_DIR="${VEXO_BUILD_DIR:-build}"
TARGETS="vexo_runtime vexo_link"
if [ "$example" = 1 ]; then TARGETS="$TARGETS vexo_demodriver"; fi
if [ "${VEXO_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/install-deps.sh
  # The runtime target brings the default skin with it.
  VEXO_BUILD_TARGETS="$TARGETS" VEXO_SANITIZE=0 bash scripts/build.sh "$BUILD_DIR"
fi
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
PROGRAM_DIR="$BUILD_DIR"
if [ "$example" = 1 ] && [ -n "${VEXO_PROGRAM_DIR:-}" ]; then
  PROGRAM_DIR="$(mkdir -p "$VEXO_PROGRAM_DIR" && cd "$VEXO_PROGRAM_DIR" && pwd)"
  for file in vexo_runtime DefaultSkin.ini DefaultSkin.bmp; do cp "$BUILD_DIR/$file" "$PROGRAM_DIR/"; done
  cp -r "$BUILD_DIR/CurveIcons" "$PROGRAM_DIR/"
  [ -f "$PROGRAM_DIR/System.ini" ] || printf '[HostLink]\r\nPort=0\r\n' >"$PROGRAM_DIR/System.ini"
fi
echo "vexo_runtime: program directory $PROGRAM_DIR (containers VexoE.Dat and SysInfo.Dat, settings System.ini)"
echo "vexo_runtime: host-link client $BUILD_DIR/vexo_link"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi
# Without a skin of the caller's ("/I:file"), the runtime shows the default
# panel that the build placed beside it (resources/skin, scripts/make-skin.py).
skin_given=0
link_given=0
for arg in "$@"; do
  case "$arg" in
    /I*|-I*) skin_given=1 ;;
    /C*|-C*) link_given=1 ;;
  esac
done
if [ "$skin_given" = 0 ] && [ -f "$PROGRAM_DIR/DefaultSkin.ini" ]; then
  set -- "/I:DefaultSkin.ini" "$@"
fi
if [ "$example" = 0 ]; then
  exec "$PROGRAM_DIR/vexo_runtime" "$@"
fi

# ---- the example ----
if [ "$link_given" = 1 ]; then
  echo "run.sh: --example downloads over the TCP host link; leave out /CE and /CS" >&2
  exit 2
fi
# The project names its driver "DemoDriver.drv"; the runtime loads it from
# the folder "Drivers" of the program directory.
mkdir -p "$PROGRAM_DIR/Drivers"
cp "$BUILD_DIR/demodriver.so" "$PROGRAM_DIR/Drivers/DemoDriver.drv"

log="$(mktemp "${TMPDIR:-/tmp}/vexo-example.XXXXXX")"
runtime=0
cleanup() {
  rm -f "$log"
}
forward() {
  [ "$runtime" != 0 ] && kill -TERM "$runtime" 2>/dev/null || true
}
trap cleanup EXIT
trap forward INT TERM

# The runtime's standard error goes on to the terminal and into the log,
# where the link's start-up line names its port.
"$PROGRAM_DIR/vexo_runtime" "$@" 2> >(tee "$log" >&2) &
runtime=$!

port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's/.*host link on TCP [0-9.]*:\([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)"
  [ -n "$port" ] && break
  kill -0 "$runtime" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run.sh: the runtime's host link did not come up" >&2
  kill -TERM "$runtime" 2>/dev/null || true
  wait "$runtime" || true
  exit 1
fi
if ! "$BUILD_DIR/vexo_link" --port "$port" download examples/demo ||
   ! "$BUILD_DIR/vexo_link" --port "$port" start; then
  echo "run.sh: the example project could not be loaded and started" >&2
  kill -TERM "$runtime" 2>/dev/null || true
  wait "$runtime" || true
  exit 1
fi
echo "run.sh: the example runs (host link on TCP port $port); close the runtime to end it"
status=0
# A signal interrupts the wait: wait again for the runtime to end.
while kill -0 "$runtime" 2>/dev/null; do
  wait "$runtime" && status=0 || status=$?
done
exit "$status"
