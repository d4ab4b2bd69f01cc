#!/usr/bin/env bash
# Builds the network library and its tests 64-bit under ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S netrelay/tsan -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$(nproc)"
ctest --test-dir build/tsan --output-on-failure -j4 --repeat until-pass:2
