#!/usr/bin/env bash
# Builds the program, the tests and the benchmarks and runs every test through CTest (the checks
# on the build included). Widget tests use the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/build.sh -DBUILD_TESTING=ON
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
