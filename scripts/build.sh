#!/usr/bin/env bash
# Configures and builds the runtime. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# Set VEXO_SANITIZE=1 for an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
shift || true

GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi

SAN=OFF
if [ "${VEXO_SANITIZE:-0}" = "1" ]; then SAN=ON; fi

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DVEXO_SANITIZE="$SAN" "$@"
else
  cmake -S . -B "$BUILD_DIR" -DVEXO_SANITIZE="$SAN" "$@" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
