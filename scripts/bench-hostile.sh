#!/usr/bin/env bash
# The player's peak memory and load time on the worst hostile mixes, under Xvfb: the demo
# mix, then frame bombs of 478 kB, 706 kB and 2.5 MB (24 stamp packages declaring millions
# of empty frames, made by tests/support/HostileMix.h around the demo's song and skin).
# For each: the peak RSS of the player (/usr/bin/time -v) from its start to one second
# after its first animation tick, and the time to that tick (the 5 s "Loading Song..."
# dialog included). Part of scripts/bench-playback.sh; runs alone too.
# Usage: scripts/bench-hostile.sh [build-dir]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
cmake --build "$build" --target tunebox sluice make_hostile_mix tb_bundle_art -j"$(nproc)" >/dev/null
bundle="$build/bundle"
failures="$build/xvfb-failures/bench-hostile"
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
trap xvfb_cleanup EXIT
xvfb_start 800x600
player_environment
private_skins "$bundle"
copy_bundle "$bundle"

echo "== peak memory and time to the first tick, hostile mixes =="
printf "%-34s %10s %12s %14s\n" "mix" "size" "peak RSS" "first tick"
for size in 0 478000 706000 2500000; do
  if ((size == 0)); then
    mix="$bundle/Mixes/demo.kvm" name="demo mix"
  else
    mix="$work/bomb-$size.kvm" name="frame bomb of $((size / 1000)) kB"
    "$build/tests/hostile/make_hostile_mix" "$mix" "$size" "$bundle/Mixes/demo.kvm" >/dev/null
  fi
  rm -f "$work/trace"
  started="$(date +%s%N)"
  TUNEBOX_TRACE_TICKS="$work/trace" /usr/bin/time -v -o "$work/time" \
    "$work/bundle/tunebox" "$mix" >"$work/out.log" 2>"$work/err.log" &
  runner=$!
  pids+=("$runner")
  tick=""
  for _ in $(seq 1200); do
    tick="$(grep -m1 '^tick ' "$work/trace" 2>/dev/null | cut -d' ' -f2 || true)"
    [ -z "$tick" ] || break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.05
  done
  sleep 1
  pkill -TERM -P "$runner" 2>/dev/null || true
  wait "$runner" || true
  peak="$(awk '/Maximum resident/ {printf "%.1f MB", $6 / 1024}' "$work/time")"
  if [ -n "$tick" ]; then first="$(((tick - started) / 1000000)) ms"; else first="none"; fi
  printf "%-34s %10s %12s %14s\n" "$name" "$(stat -c %s "$mix")" "$peak" "$first"
done
