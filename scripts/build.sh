#!/usr/bin/env bash
# Configures and builds in Release into build/; the product lands in build/bin/. Arguments go to
# CMake (run.sh and test.sh pass -DBUILD_TESTING=OFF or ON).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j"$(nproc)"
