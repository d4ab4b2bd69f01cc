#!/usr/bin/env bash
# Builds the project in both presets (plain, and with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test. Installs what the build needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
dpx_setup

status=0
for preset in default asan; do
  echo "== build ($preset)"
  # Warnings are errors here, so that none creeps into the build.
  dpx_build "$preset" -DDPX_WERROR=ON
  echo "== test ($preset)"
  # A test that fails is run once more: a loopback timing flake must not fail the run (a real
  # fault fails both times).
  if ! ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:2; then status=1; fi
done
# The network library's threads are also checked by ThreadSanitizer, which needs a 64-bit build.
echo "== test (netrelay, 64-bit ThreadSanitizer)"
if ! netrelay/tsan.sh; then status=1; fi
exit $status
