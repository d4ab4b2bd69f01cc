#!/usr/bin/env bash
# Builds everything, writes the demo disc and plays the demo level headless.
# Shown frames are written to build/frames as PNG files, the sound to build/audio.wav. Extra arguments go to the launcher
# (for example --frames 600, or --window to play in a window with the keyboard or a game pad).
# ./run.sh --tour plays the second road instead: from the tour's saved game (every weapon owned,
# written by mkdisc to build/disc-tour) with tools/levels/demo/tour.pad; frames to build/tour, the
# sound to build/tour.wav.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
dpx_setup
# Configured as ./test.sh configures the plain tree (warnings are errors), so that either command
# reuses the other's build.
dpx_build default -DDPX_WERROR=ON
bin=build/default/bin
# The disc is written again only when the level's files or mkdisc changed since it was last
# written (writing it takes longer than a second).
stamp=build/disc/.written
if [ -x "$bin/mkdisc" ] && [ -f tools/levels/demo/level.json ] &&
  { [ ! -e "$stamp" ] || [ ! -d build/disc-tour ] ||
    [ -n "$(find tools/levels/demo "$bin/mkdisc" -newer "$stamp" -print -quit)" ]; }; then
  rm -f "$stamp"
  "$bin/mkdisc" tools/levels/demo/level.json build/disc
  touch "$stamp"
fi
mkdir -p build/disc build/host
tour=0
args=()
for a in "$@"; do
  if [ "$a" = "--tour" ]; then tour=1; else args+=("$a"); fi
done
if [ "$tour" = 1 ]; then
  # The tour starts from its own saved game every time (a copy: the game saves over it on the road).
  rm -rf build/tour-save build/tour
  mkdir -p build/tour-save build/tour
  cp build/disc-tour/dpx1.sav build/tour-save/
  exec "$bin/launcher" --disc build/disc --host build/host --save-dir build/tour-save --frames 4900 \
    --png-dir build/tour --png-every 60 --wav build/tour.wav --pad-script tools/levels/demo/tour.pad \
    ${args[@]+"${args[@]}"}
fi
# The demo starts from a new game every time: the save the last run left would start it elsewhere,
# and its pad script would no longer reach the exit. A player keeps a save with --save-dir. The
# last run's pictures go too, so build/frames holds this run's only.
rm -rf build/demo-save build/frames
mkdir -p build/demo-save
pad=()
if [ -f tools/levels/demo/demo.pad ]; then pad=(--pad-script tools/levels/demo/demo.pad); fi
exec "$bin/launcher" --disc build/disc --host build/host --save-dir build/demo-save --frames 3000 \
  --png-dir build/frames --png-every 60 --wav build/audio.wav "${pad[@]}" ${args[@]+"${args[@]}"}
