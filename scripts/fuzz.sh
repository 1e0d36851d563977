#!/usr/bin/env bash
# The coverage-guided fuzz targets of tests/fuzz (libFuzzer, clang only).
#
#   scripts/fuzz.sh build            configure and build them in build-fuzz
#   scripts/fuzz.sh check            build, then run every target once over
#                                    its seeds and its regression inputs
#   scripts/fuzz.sh TARGET SECONDS   build, then fuzz one target (e.g.
#                                    strategy) for that long; new inputs go
#                                    to build-fuzz/corpus/TARGET, findings
#                                    to build-fuzz/findings/TARGET
#   scripts/fuzz.sh list             the target names
#   scripts/fuzz.sh seeds            build, then write tests/fuzz/seeds again
#                                    with our own writers (fuzz_make_seeds)
#
# FUZZ_BUILD_DIR names another build folder; FUZZ_JOBS the build jobs.
# Each target's seeds are in tests/fuzz/seeds/TARGET, the inputs of past
# findings in tests/fuzz/regressions/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
CLANGXX="${FUZZ_CXX:-clang++}"
CLANGC="${FUZZ_CC:-clang}"

# True when clang is installed and links libFuzzer.
have_libfuzzer() {
  command -v "$CLANGXX" >/dev/null 2>&1 || return 1
  local dir
  dir="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/t.cpp"
  local ok=0
  "$CLANGXX" -fsanitize=fuzzer "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || ok=1
  rm -rf "$dir"
  return $ok
}

targets() {
  local f
  for f in tests/fuzz/*Fuzz.cpp; do
    f="$(basename "$f" .cpp)"
    f="${f%Fuzz}"
    echo "${f,,}"
  done
}

build() {
  local gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    CC="$CLANGC" CXX="$CLANGXX" cmake -S . -B "$BUILD_DIR" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DVEXO_FUZZ=ON -DVEXO_BUILD_TESTS=ON \
      -DVEXO_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j "${FUZZ_JOBS:-$(nproc)}" --target vexo_fuzz_all
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
# The fuzzers draw on no display.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"

# The inputs a target is checked over: its seeds and its past findings.
inputs_of() {
  local t="$1" d
  for d in "tests/fuzz/seeds/$t" "tests/fuzz/regressions/$t"; do
    if [ -d "$d" ]; then find "$d" -type f | sort; fi
  done
}

check() {
  local t count passed=0 failed=0
  for t in $(targets); do
    mapfile -t files < <(inputs_of "$t")
    count="${#files[@]}"
    if [ "$count" -eq 0 ]; then
      echo "fuzz.sh: $t has no seeds" >&2
      failed=$((failed + 1))
      continue
    fi
    if ! "$BUILD_DIR/tests/fuzz/fuzz_$t" -rss_limit_mb=2048 -timeout=30 "${files[@]}" >"$BUILD_DIR/check-$t.log" 2>&1; then
      echo "fuzz.sh: $t FAILED over its $count inputs (see $BUILD_DIR/check-$t.log)" >&2
      tail -40 "$BUILD_DIR/check-$t.log" >&2
      failed=$((failed + 1))
    else
      echo "fuzz.sh: $t passed over its $count inputs"
      passed=$((passed + 1))
    fi
  done
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

run_one() {
  local t="$1" seconds="$2"
  [ -x "$BUILD_DIR/tests/fuzz/fuzz_$t" ] || { echo "fuzz.sh: no target $t (scripts/fuzz.sh list)" >&2; exit 2; }
  local corpus="$BUILD_DIR/corpus/$t" findings="$BUILD_DIR/findings/$t"
  mkdir -p "$corpus" "$findings"
  local dirs=("$corpus")
  [ -d "tests/fuzz/seeds/$t" ] && dirs+=("tests/fuzz/seeds/$t")
  [ -d "tests/fuzz/regressions/$t" ] && dirs+=("tests/fuzz/regressions/$t")
  "$BUILD_DIR/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dirs[@]}"
}

case "${1:-}" in
  list) targets ;;
  seeds)
    have_libfuzzer || { echo "fuzz.sh: clang with libFuzzer is not installed" >&2; exit 2; }
    build
    rm -rf tests/fuzz/seeds
    ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/tests/fuzz/fuzz_make_seeds" tests/fuzz/seeds
    ;;
  build | check | "")
    if ! have_libfuzzer; then
      echo "fuzz.sh: clang with libFuzzer is not installed: the fuzz targets are skipped"
      exit 0
    fi
    build
    if [ "${1:-check}" != "build" ]; then check; fi
    ;;
  *)
    [ $# -eq 2 ] || { echo "usage: scripts/fuzz.sh build | check | list | seeds | TARGET SECONDS" >&2; exit 2; }
    have_libfuzzer || { echo "fuzz.sh: clang with libFuzzer is not installed" >&2; exit 2; }
    build
    run_one "$1" "$2"
    ;;
esac
