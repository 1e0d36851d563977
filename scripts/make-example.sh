#!/usr/bin/env bash
# Builds the example's generator (scripts/make-example.cpp) and writes the
# example project's entries into examples/demo again. The files are
# committed; the test ExampleGeneratorTest checks that the generator still
# writes them byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VEXO_BUILD_DIR:-build}"
VEXO_BUILD_TARGETS="vexo_make_example" VEXO_SANITIZE="${VEXO_SANITIZE:-0}" bash scripts/build.sh "$BUILD_DIR"
rm -f examples/demo/VEXO_*
"$BUILD_DIR/vexo_make_example" examples/demo
echo "make-example.sh: wrote $(ls examples/demo | wc -l) entries into examples/demo"
