#!/usr/bin/env bash
# Builds everything, writes the demo disc and plays the demo level headless.
# Extra arguments go to the launcher (for example --frames 600 or --window).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
dpx_setup
dpx_build default
bin=build/default/bin
if [ -x "$bin/mkdisc" ] && [ -f tools/levels/demo/level.json ]; then
  "$bin/mkdisc" tools/levels/demo/level.json build/disc
fi
mkdir -p build/disc build/host
exec "$bin/launcher" --disc build/disc --host build/host --frames 300 "$@"
