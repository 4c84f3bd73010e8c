#!/usr/bin/env bash
# Builds the program (without tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh product
bash scripts/build.sh -DBUILD_TESTING=OFF
exec ./build/bin/moyin "$@"
