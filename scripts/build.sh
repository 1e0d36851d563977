#!/usr/bin/env bash
# Configures and builds the runtime. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# Set VEXO_SANITIZE=1 for an AddressSanitizer + UndefinedBehaviorSanitizer build,
# VEXO_SANITIZE=thread for a ThreadSanitizer build (into a folder of its own).
# Set VEXO_BUILD_TARGETS (names separated by blanks) to build only those targets
# and what they need; without it everything is built. VEXO_JOBS sets the number
# of parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-build}"
shift || true

GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi

SAN=OFF
TSAN=OFF
case "${VEXO_SANITIZE:-0}" in
  1) SAN=ON ;;
  thread) TSAN=ON ;;
esac

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DVEXO_SANITIZE="$SAN" -DVEXO_TSAN="$TSAN" "$@"
else
  cmake -S . -B "$BUILD_DIR" -DVEXO_SANITIZE="$SAN" -DVEXO_TSAN="$TSAN" "$@" >/dev/null
fi
TARGETS=()
for target in ${VEXO_BUILD_TARGETS:-}; do TARGETS+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j "${VEXO_JOBS:-$(nproc)}" "${TARGETS[@]}"
