#!/usr/bin/env bash
# The player's start-up and idle cost under Xvfb with openbox:
#  - start-up to the first presented frame of the main window (the skin's
#    unpacking included), median of 10 runs;
#  - CPU of the idle main window over 10 s (all threads, from /proc).
# Usage: scripts/bench-player.sh [build-dir]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
bundle="$build/bundle"
failures="$build/xvfb-failures/bench"
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
trap xvfb_cleanup EXIT
xvfb_start 1024x768

player_environment
private_skins "$bundle"
export TUNEBOX_REPORT_FIRST_FRAME=1

times=()
for run in $(seq 10); do
  start=$(date +%s%N)
  "$bundle/tunebox" --choose >"$work/out.log" 2>"$work/err.log" &
  pid=$!
  for _ in $(seq 100); do grep -q "^first frame " "$work/err.log" && break; sleep 0.02; done
  frame=$(sed -n 's/^first frame \([0-9]*\)$/\1/p' "$work/err.log")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [ -n "$frame" ] || { echo "run $run: no first frame" >&2; cat "$work/err.log" >&2; exit 1; }
  times+=($(( (frame - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to first frame (ms), 10 runs: ${times[*]}"
echo "median: $(( (sorted[4] + sorted[5]) / 2 )) ms"

# Idle: the window shown, nothing playing, 10 s.
"$bundle/tunebox" --choose >"$work/out.log" 2>"$work/err.log" &
pid=$!
sleep 2
# Every thread's run time in nanoseconds (schedstat is finer than the tick counts).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {print t}'; }
c0=$(cpu_ns "$pid")
sleep 10
c1=$(cpu_ns "$pid")
echo "run time of all threads: $c0 ns, then $c1 ns"
kill "$pid"; wait "$pid" 2>/dev/null || true
awk -v ns=$((c1 - c0)) 'BEGIN {printf "idle main window: %.1f ms of CPU in 10 s (%.3f %% of a core)\n", ns / 1e6, ns / 1e8}'
