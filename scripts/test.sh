#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest.
# Tests that need a real window carry the CTest label "xvfb" and run under a
# virtual X server; all others run headless.
#
# scripts/test.sh --tsan instead builds the test programs of the threaded
# folders with ThreadSanitizer (into build-tsan, or BUILD_DIR) and runs them;
# every report, also one of a runtime that a test starts, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/install-deps.sh

if [ "${1:-}" = "--tsan" ]; then
  exec bash scripts/test-tsan.sh
fi

# Includes follow the layer order of the folders (README, layout); cheap,
# so it runs first.
bash scripts/check-layers.sh

BUILD_DIR="${BUILD_DIR:-build-test}"
start=$(date +%s)
BUILD_TYPE=Debug VEXO_SANITIZE=1 bash scripts/build.sh "$BUILD_DIR"
echo "test.sh: build took $(( $(date +%s) - start )) s"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

JOBS="$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" -LE xvfb
xvfb_list="$(ctest -N -L xvfb)"
if grep -q "Total Tests: [1-9]" <<<"$xvfb_list"; then
  xvfb-run -a ctest --output-on-failure -j 1 -L xvfb
fi

# The coverage-guided fuzz targets, each run once over its seeds and past
# findings, when clang with libFuzzer is installed (scripts/fuzz.sh skips
# them otherwise). VEXO_FUZZ_CHECK=0 leaves them out.
cd "$ROOT"
if [ "${VEXO_FUZZ_CHECK:-1}" != "0" ]; then
  start=$(date +%s)
  bash scripts/fuzz.sh check
  echo "test.sh: fuzz targets took $(( $(date +%s) - start )) s"
fi
