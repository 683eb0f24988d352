#!/usr/bin/env bash
# What twice the pixels cost: the whole player's CPU (every thread, from
# /proc) over 20 s while it plays the demo mix under Xvfb, at 1x and at
# GDK_SCALE=2, one after the other in this run, ROUNDS times each (1x, 2x,
# 1x, 2x, ...). The 2x window presents four times the pixels every frame
# (the animation ticks every 30 ms); the budget is 1.5 times the 1x figure.
# Exits 1 when the budget is exceeded.
# Usage: scripts/bench-scale.sh [build-dir] [rounds]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
rounds="${2:-1}"
bundle="$build/bundle"
failures="$build/xvfb-failures/bench-scale"
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
trap xvfb_cleanup EXIT
xvfb_start 1920x1200

readonly kLoadingSeconds=6   # the "Loading Song..." bar runs 5 s
readonly kMeasureSeconds=20
readonly kBudget=1.5

player_environment
private_skins "$bundle"
# The player writes the mix's song into its program folder: a private copy.
copy_bundle "$bundle"

# Every thread's run time in nanoseconds (schedstat is finer than the tick counts).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {print t + 0}'; }

measure() {  # SCALE -> CPU nanoseconds over the measured span
  GDK_SCALE="$1" "$work/bundle/tunebox" "$work/bundle/Mixes/demo.kvm" \
    >"$work/out.log" 2>"$work/err.log" &
  local pid=$!
  pids+=("$pid")
  sleep "$kLoadingSeconds"
  local c0 c1
  c0=$(cpu_ns "$pid")
  sleep "$kMeasureSeconds"
  c1=$(cpu_ns "$pid")
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the player ended before the measurement did: $(cat "$work/err.log")" >&2
    exit 2
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $((c1 - c0))
}

one=0
two=0
for round in $(seq "$rounds"); do
  a=$(measure 1)
  b=$(measure 2)
  awk -v r="$round" -v a="$a" -v b="$b" -v s="$kMeasureSeconds" 'BEGIN {
    printf "round %d: 1x %.0f ms, 2x %.0f ms of CPU in %d s\n", r, a / 1e6, b / 1e6, s }'
  one=$((one + a))
  two=$((two + b))
done
awk -v a="$one" -v b="$two" -v n="$rounds" -v s="$kMeasureSeconds" -v budget="$kBudget" 'BEGIN {
  printf "1x: %.1f %% of a core, 2x: %.1f %% of a core (mean of %d), 2x / 1x = %.2f (budget %.1f)\n",
    a / n / s / 1e7, b / n / s / 1e7, n, b / a, budget
  exit (b > a * budget) ? 1 : 0 }'
