#!/usr/bin/env bash
# The ThreadSanitizer run of scripts/test.sh --tsan: builds the test programs
# of the folders whose code runs on several threads, with the lock
# annotations of os/Sync.h, and runs them (the real-window ones under a
# virtual X server). Reports go to files in the build folder, one per process
# (the runtimes that tests start included); the run fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build-tsan}"
FOLDERS="storage rtdb script devices ports devscript hostlink shell curves controls tables"

targets=""
for folder in $FOLDERS; do
  for program in "${folder}_tests" "${folder}_xvfb_tests"; do
    if ls tests/"$folder"/*.cpp >/dev/null 2>&1; then
      if [ "$program" = "${folder}_xvfb_tests" ] && ! ls tests/"$folder"/*XvfbTest.cpp >/dev/null 2>&1; then continue; fi
      targets="$targets $program"
    fi
  done
done

start=$(date +%s)
BUILD_TYPE="${BUILD_TYPE:-Debug}" VEXO_SANITIZE=thread VEXO_BUILD_TARGETS="$targets vexo_runtime vexo_link" \
  bash scripts/build.sh "$BUILD_DIR" -DVEXO_BUILD_BENCH=OFF
echo "test-tsan.sh: build took $(( $(date +%s) - start )) s"

reports="$PWD/$BUILD_DIR/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$reports/report"

cd "$BUILD_DIR"
headless="" windowed=""
for program in $targets; do
  case "$program" in
    *_xvfb_tests) windowed="$windowed|$program" ;;
    *) headless="$headless|$program" ;;
  esac
done
status=0
ctest --output-on-failure -j "$(nproc)" -R "^(${headless#|})\$" || status=1
if [ -n "$windowed" ]; then
  xvfb-run -a ctest --output-on-failure -j 1 -R "^(${windowed#|})\$" || status=1
fi

count=$(cat "$reports"/report.* 2>/dev/null | grep -c "^WARNING: ThreadSanitizer" || true)
if [ "$count" -gt 0 ]; then
  cat "$reports"/report.*
  echo "test-tsan.sh: $count ThreadSanitizer report(s), in $reports"
  status=1
else
  echo "test-tsan.sh: no ThreadSanitizer report"
fi
exit $status
