#!/usr/bin/env bash
# Hostile mixes through the real player under Xvfb: a 2.5 MB frame bomb (24 stamp
# packages declaring millions of empty frames, tests/support/HostileMix.h) and a full disk
# (the cache folder, where the working files go, on a tmpfs with 316 kB, where the system
# allows mounting one). For the bomb: peak memory under 200 MB, the load no more than 2 s
# slower than the demo mix's, what was cut said on stderr, the window up and ticking, and
# the demo mix plays after it. For the full disk: the reason said, nothing torn or whole
# left behind. Failing checks keep their screenshot in <build>/xvfb-failures/hostile/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check hostile
cmake --build "$build" --target tunebox sluice make_hostile_mix tb_bundle_art -j"$(nproc)" >/dev/null
mounted=""
cleanup() {
  local code=$?
  # Lazily: a process still in it lets go when xvfb_cleanup ends it.
  [ -z "$mounted" ] || umount -l "$mounted" 2>/dev/null || true
  (exit "$code")
  xvfb_cleanup
}
trap cleanup EXIT
xvfb_start 800x600
player_environment
private_skins "$bundle"
copy_bundle "$bundle"
"$build/tests/hostile/make_hostile_mix" "$work/bomb.kvm" 2500000 "$bundle/Mixes/demo.kvm" >/dev/null

# play MIX NAME: runs the player on MIX until its first animation tick (or 30 s), then
# ends it; sets peak_kb, first_tick_ms (empty when none), window_seen (the player's window
# id) and leaves NAME.err and a screenshot NAME.png.
play() {
  local mix="$1" name="$2" started tick="" i
  rm -f "$work/$name.trace"
  started="$(date +%s%N)"
  TUNEBOX_TRACE_TICKS="$work/$name.trace" /usr/bin/time -v -o "$work/$name.time" \
    "$work/bundle/tunebox" "$mix" >"$work/$name.out" 2>"$work/$name.err" &
  local runner=$!
  pids+=("$runner")
  for i in $(seq 600); do
    tick="$(grep -m1 '^tick ' "$work/$name.trace" 2>/dev/null | cut -d' ' -f2 || true)"
    [ -z "$tick" ] || break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.05
  done
  window_seen=""
  if [ -n "$tick" ]; then
    window_seen="$(find_window "^Vadid Lumora Tuneboxer" || true)"
    sleep 1
    shot
    cp "$work/shot.png" "$work/$name.png" 2>/dev/null || true
  fi
  pkill -TERM -P "$runner" 2>/dev/null || true
  wait "$runner" || true
  peak_kb="$(awk '/Maximum resident/ {print $6}' "$work/$name.time")"
  first_tick_ms=""
  [ -z "$tick" ] || first_tick_ms=$(((tick - started) / 1000000))
}

step=1
play "$bundle/Mixes/demo.kvm" demo
[ -n "$first_tick_ms" ] || { fail "the demo mix plays" "$(cat "$work/demo.err")"; exit 1; }
demo_ms="$first_tick_ms"
pass "the demo mix plays: first tick after ${demo_ms} ms, peak ${peak_kb} kB"

step=2
play "$work/bomb.kvm" bomb
if [ -z "$first_tick_ms" ]; then
  fail "the frame bomb plays" "$(cat "$work/bomb.err")"
else
  pass "the frame bomb plays: first tick after ${first_tick_ms} ms, peak ${peak_kb} kB"
  ((peak_kb < 200 * 1024)) || fail "bomb peak memory" "${peak_kb} kB"
  ((first_tick_ms - demo_ms < 2000)) || fail "bomb load time" "${first_tick_ms} ms against ${demo_ms} ms"
  grep -q "^tunebox: .*bomb.kvm: .*" "$work/bomb.err" || fail "bomb message" "$(cat "$work/bomb.err")"
  [ -n "$window_seen" ] || fail "bomb window" "no window"
fi

step=3
play "$bundle/Mixes/demo.kvm" after
[ -n "$first_tick_ms" ] && pass "the next mix plays" || fail "the next mix plays" "$(cat "$work/after.err")"

step=4
# The player's working files (the skin's pictures, the song) on a file system with 316 kB
# free, as its cache folder: the skin's picture does not fit.
full="$work/full"
mkdir -p "$full"
if mount -t tmpfs -o size=316k tmpfs "$full" 2>/dev/null; then
  mounted="$full"
  XDG_CACHE_HOME="$full" "$work/bundle/tunebox" "$bundle/Mixes/demo.kvm" \
    >"$work/full.out" 2>"$work/full.err" &
  runner=$!
  pids+=("$runner")
  # It says so on stderr and in a message box, which waits for the user.
  for _ in $(seq 200); do
    grep -q "No space left on device" "$work/full.err" && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q "cannot unpack its skin.*No space left on device" "$work/full.err"; then
    pass "a full disk is said: $(head -1 "$work/full.err")"
    if box="$(find_window "^Tunebox" || true)" && [ -n "$box" ]; then
      pass "in a message box"
    else
      shot
      fail "in a message box" "no box"
    fi
  else
    fail "a full disk is said" "$(cat "$work/full.err")"
  fi
  kill -TERM "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  left="$(cd "$full" && find . -type f | grep -i '\.bmp$\|vuruzize\|\.tmp$' || true)"
  [ -z "$left" ] && pass "nothing torn left on the full disk" || fail "left on the full disk" "$left"
else
  echo "skip [$step] no tmpfs can be mounted here"
fi
exit "$status"
