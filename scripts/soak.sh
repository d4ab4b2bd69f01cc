#!/usr/bin/env bash
# A soak of the whole game under random input: plays the demo level with the launcher of the
# sanitizer build once per seed, with a random pad (--pad-random SEED) for FRAMES frames and the
# watchdog on, then once more for a few frames from the save the soak left, and reports every run
# that crashed, hung, printed a sanitizer finding, a fatal report or a warning (the game's warnings
# are about its own data, which the demo's must not raise), or left a save that does not load, with
# the seed and the frame to replay it. A run goes on past the level's end into the next level
# (--runs); the command to replay it, to the same frame hashes, is the last line of its log.
#
#   scripts/soak.sh SEEDS FRAMES
#
# SEEDS: a count N (seeds 1 to N), a range A-B, or a list 3,17,40.
# Environment:
#   DPX_SOAK_BUILD  the build folder (default build/asan; it needs the launcher, dpx1.so and mkdisc)
#   DPX_SOAK_JOBS   runs at once (default 4)
#   DPX_SOAK_PAD    a pad script played before the random pad, to start the soak from a point of it
#   DPX_SOAK_FROM   a frame: the pad script (DPX_SOAK_PAD, or the demo's when unset) is cut after it,
#                   so the random pad takes over from that frame of the scripted run
#   DPX_SOAK_HOLD   the longest random press, in frames (default: the launcher's)
#   DPX_SOAK_SAVE   a saved game each run starts from: a dpx1.sav file, or "tour" for the tour's
#                   save that mkdisc writes beside the disc (default: a new game)
#   DPX_SOAK_OUT    where each run's output is kept (default: a new folder under /tmp)
#   DPX_SOAK_TIME   seconds one run may take before it counts as hung (default 600 + FRAMES / 5)
# Exit status: 0 when every run was clean, 1 when one was not, 2 on bad usage.
set -uo pipefail

usage() {
  echo "usage: scripts/soak.sh SEEDS FRAMES   (SEEDS: N, A-B or a,b,c; FRAMES: frames of play per seed)" >&2
  exit 2
}
[ $# -eq 2 ] || usage
seeds_arg=$1
frames=$2
[[ $frames =~ ^[1-9][0-9]{0,8}$ ]] || usage

seeds=()
if [[ $seeds_arg =~ ^[1-9][0-9]{0,5}$ ]]; then
  for ((s = 1; s <= seeds_arg; ++s)); do seeds+=("$s"); done
elif [[ $seeds_arg =~ ^([0-9]{1,18})-([0-9]{1,18})$ ]]; then
  for ((s = BASH_REMATCH[1]; s <= BASH_REMATCH[2]; ++s)); do seeds+=("$s"); done
elif [[ $seeds_arg =~ ^[0-9]{1,18}(,[0-9]{1,18})*$ ]]; then
  IFS=, read -r -a seeds <<<"$seeds_arg"
else
  usage
fi
[ ${#seeds[@]} -gt 0 ] || usage

here=$(cd "$(dirname "$0")/.." && pwd)
build=${DPX_SOAK_BUILD:-$here/build/asan}
bin=$build/bin
jobs=${DPX_SOAK_JOBS:-4}
[[ $jobs =~ ^[1-9][0-9]?$ ]] || usage
for tool in launcher dpx1.so mkdisc; do
  if [ ! -e "$bin/$tool" ]; then
    echo "soak: $bin/$tool is missing: build the preset first (cmake --build --preset asan)" >&2
    exit 2
  fi
done
pad_file=${DPX_SOAK_PAD:-}
if [ -n "${DPX_SOAK_FROM:-}" ]; then
  [[ $DPX_SOAK_FROM =~ ^[0-9]{1,9}$ ]] || usage
  pad_file=${pad_file:-$here/tools/levels/demo/demo.pad}
fi
random_hold=""
if [ -n "${DPX_SOAK_HOLD:-}" ]; then random_hold=":$DPX_SOAK_HOLD"; fi
# A run that makes no progress for a minute is ended by the launcher's watchdog; the time limit is
# the backstop should the launcher itself stop answering.
limit=${DPX_SOAK_TIME:-$((600 + frames / 5))}
out=${DPX_SOAK_OUT:-$(mktemp -d /tmp/dpx_soak_XXXXXX)}
mkdir -p "$out"
pad=()
if [ -n "${DPX_SOAK_FROM:-}" ]; then
  # Keep what the script does up to the frame: lines that start later go, ranges that run past it
  # (or stay open) end at it.
  if ! awk -v cut="$DPX_SOAK_FROM" '
      { line = $0; sub(/#.*/, "", line); sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line) }
      line !~ /^[0-9]/ { next }
      {
        n = split(line, f, /[ \t]+/)
        if (match(f[1], /^[0-9]+-[0-9]*$/)) { split(f[1], r, "-"); a = r[1] + 0; b = (r[2] == "") ? cut : r[2] + 0 }
        else { a = f[1] + 0; b = a }
        if (a > cut) next
        if (b > cut) b = cut
        out = (a == b) ? a : a "-" b
        for (i = 2; i <= n; ++i) out = out " " f[i]
        print out
      }' "$pad_file" >"$out/from.pad"; then
    echo "soak: the pad script $pad_file could not be read" >&2
    exit 2
  fi
  pad_file=$out/from.pad
fi
if [ -n "$pad_file" ]; then pad=(--pad-script "$pad_file"); fi
disc=$out/disc
if ! "$bin/mkdisc" "$here/tools/levels/demo/level.json" "$disc" >"$out/mkdisc.log" 2>&1; then
  echo "soak: the demo disc could not be written:" >&2
  cat "$out/mkdisc.log" >&2
  exit 2
fi
start_save=${DPX_SOAK_SAVE:-}
if [ "$start_save" = tour ]; then start_save=$disc-tour/dpx1.sav; fi
if [ -n "$start_save" ] && [ ! -f "$start_save" ]; then
  echo "soak: the saved game $start_save is not a file" >&2
  exit 2
fi
# Leaks are not findings here: the launcher keeps its archives for the whole process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One seed: the soak, then a short run that must load the save the soak left. Writes one line
# to $out/SEED.result: "clean ..." or "FAULT ...".
soak_one() {
  local seed=$1 log=$out/$1.log save=$out/$1.save status last fatal why=""
  rm -rf "$save"
  if [ -n "$start_save" ]; then mkdir -p "$save" && cp "$start_save" "$save/dpx1.sav"; fi
  timeout -k 10 "$limit" "$bin/launcher" --disc "$disc" --save-dir "$save" --watchdog 60 --frames "$frames" \
    --runs 1000 --save-at-exit --frame-hash --ge fast:2 "${pad[@]}" --pad-random "$seed$random_hold" >"$log" 2>&1
  status=$?
  local played=$status
  # The frame the game was at when the run ended: the last shown picture's.
  last=$(grep -a -o '^launcher: shown [0-9]* frame [0-9]*' "$log" | tail -n 1 | awk '{print $5}')
  last=${last:-0}
  fatal=$(grep -a -o 'reports: [0-9]* warnings, [1-9][0-9]* fatal' "$log" | head -n 1)
  warned=$(grep -a -o 'reports: [1-9][0-9]* warnings' "$log" | head -n 1)
  # The level the run was in when it ended: a replay plays the levels before it whole.
  runs=$(grep -a -o '^launcher: run [0-9]*: starting' "$log" | tail -n 1 | awk '{print $3}' | tr -d :)
  runs=${runs:-1}
  if grep -a -q -E 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
    why="sanitizer finding: $(grep -a -m 1 -E 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer' "$log" | cut -c 1-200)"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    why="hung: no end after $limit s"
  elif [ "$status" -eq 3 ]; then
    why="hung: $(grep -a -m 1 'watchdog' "$log" | cut -c 1-200)"
  elif [ "$status" -gt 128 ]; then
    why="crashed: signal $((status - 128))"
  elif [ "$status" -ne 0 ]; then
    why="ended with status $status"
  elif [ -n "$fatal" ]; then
    why="fatal report: $fatal ($(grep -a -m 1 -i 'fatal' "$log" | cut -c 1-160))"
  elif [ -n "$warned" ]; then
    why="warning report: $warned ($(grep -a -m 1 'warning: ' "$log" | cut -c 1-160))"
  elif ! grep -a -q '^launcher: game saved to ' "$log"; then
    why="the game was not saved at exit"
  else
    # The save the soak left loads in the next run.
    timeout -k 10 "$limit" "$bin/launcher" --disc "$disc" --save-dir "$save" --watchdog 60 --frames 30 \
      >"$log.next" 2>&1
    status=$?
    if [ "$status" -ne 0 ] || ! grep -a -q '^launcher: loaded the saved game ' "$log.next"; then
      why="the save left by the soak does not load (status $status): $(grep -a -m 1 'saved game' "$log.next" | cut -c 1-200)"
    fi
  fi
  local from="EMPTY_FOLDER"
  if [ -n "$start_save" ]; then from="A_FOLDER_WITH_A_COPY_OF_$start_save"; fi
  # A run that stopped in the first level (a crash, a hang) replays up to the last frame shown; one
  # that played to its end replays whole, and one that ended in a later level plays the levels
  # before it whole, as the soak played them.
  local until="--frames $((last + 1))"
  if [ "$played" -eq 0 ]; then until="--frames $frames"; fi
  if [ "$runs" -gt 1 ]; then until="--runs $runs --frames $frames"; fi
  local replay="$bin/launcher --disc $disc --save-dir $from --frame-hash --ge fast:2 $until${pad[*]:+ ${pad[*]}} --pad-random $seed$random_hold"
  if [ -n "$why" ]; then
    echo "FAULT seed $seed frame $last: $why; replay: $replay; log: $log" >"$out/$seed.result"
  else
    echo "clean seed $seed: $frames frames" >"$out/$seed.result"
    rm -rf "$save"
    # A clean run's log is only its summary: the hash lines are many.
    grep -a -v '^launcher: shown ' "$log" >"$log.summary" && mv "$log.summary" "$log"
  fi
  echo "soak: replay: $replay" >>"$log"
  cat "$out/$seed.result"
}

echo "soak: ${#seeds[@]} seeds x $frames frames, $jobs at once, output in $out"
running=0
for seed in "${seeds[@]}"; do
  soak_one "$seed" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

faults=0
for seed in "${seeds[@]}"; do
  if ! grep -q '^clean ' "$out/$seed.result" 2>/dev/null; then faults=$((faults + 1)); fi
done
echo "soak: $((${#seeds[@]} - faults)) clean, $faults faulty (of ${#seeds[@]} seeds x $frames frames)"
if [ "$faults" -gt 0 ]; then
  grep -h '^FAULT' "$out"/*.result
  exit 1
fi
rm -rf "$disc" "$disc-tour"
exit 0
