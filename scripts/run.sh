#!/usr/bin/env bash
# Builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -x build/bin/moyin ]; then
  exec ./build/bin/moyin "$@"
fi
exec ./build/bin/moyin-cli --help
