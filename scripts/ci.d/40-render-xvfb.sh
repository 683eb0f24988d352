#!/usr/bin/env bash
# `mixpack render` against the player itself: the player's window under a real
# X server, screenshot while it plays a mix, must be one of the frames that
# mixpack renders of that mix, pixel for pixel. Only the position slider is
# set apart: the engine reports the position when it likes, so its thumb is
# matched against the frames on its own. Failing checks keep their
# screenshot in <build>/xvfb-failures/render/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check render 800x600

player_environment
# The player works in its program folder and its skins folder: a private copy.
copy_bundle "$bundle"
mixpack="$work/bundle/mixpack"

# The demo's skin is 420 x 320; its position slider lies at 82,230 - 337,248.
size=420x320
slider="255x18+82+230"
no_slider=(-fill black -draw "rectangle 82,230 336,247")

# MD5 of a picture's pixels, with or without the position slider.
pixels() { convert "$1" "${no_slider[@]}" rgb:- | md5sum | cut -d' ' -f1; }
slider_pixels() { convert "$1" -crop "$slider" +repage rgb:- | md5sum | cut -d' ' -f1; }

# Plays MIX, keeps three screenshots of its window 0.4 s apart in $work/win-N.png.
play_and_shoot() {
  "$work/bundle/tunebox" "$1" >"$work/out.log" 2>"$work/err.log" &
  local pid=$!
  pids+=("$pid")
  local win
  win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "$2: starts" "$(cat "$work/err.log")"; return 1; }
  xdotool mousemove 5 5
  # "Loading Song..." runs 5 s, then the song plays and the animation runs.
  sleep 7
  local wx wy
  read -r wx wy <<<"$(window_position "$win")"
  for n in 1 2 3; do
    shot
    convert "$work/shot.png" -crop "$size+$wx+$wy" +repage "$work/win-$n.png"
    sleep 0.4
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Which of the rendered frames (ticks 0 ... LAST) a screenshot is, apart from
# the position slider: prints the matching ticks.
matching_ticks() {  # SHOT FRAMES-DIR
  local want
  want="$(pixels "$1")"
  for f in "$2"/tick-*.png; do
    if [ "$(pixels "$f")" = "$want" ]; then basename "$f" .png | sed 's/tick-0*//; s/^$/0/'; fi
  done
}

step=1
# A mix of the demo's skin, song and pictures whose animation comes to rest:
# grey without pulse, a picture that then shows unchanged, one stamp that
# plays out. Every frame from tick 40 on is the same but for the slider.
"$mixpack" extract "$bundle/Mixes/demo.kvm" "$work/still" >/dev/null
printf '2 pulse off\n2 colour 15\n3 picture show 2\n4 stamp 4 30 60\n' >"$work/still/cues.txt"
"$mixpack" mix "$work/still" -o "$work/still.kvm" >/dev/null
"$mixpack" render "$work/still.kvm" "$work/still-frames" --frames 0-400 >/dev/null
play_and_shoot "$work/still.kvm" "still mix"
cp "$work/win-1.png" "$work/shot.png"
if [ "$(pixels "$work/win-1.png")" = "$(pixels "$work/still-frames/tick-000040.png")" ]; then
  pass "the window is the rendered frame"
else
  fail "the window is the rendered frame" \
    "$(compare -metric AE "$work/win-1.png" "$work/still-frames/tick-000040.png" null: 2>&1) pixels differ"
fi
want="$(slider_pixels "$work/win-1.png")"
found=""
for f in "$work"/still-frames/tick-*.png; do
  [ "$(slider_pixels "$f")" = "$want" ] && { found="$f"; break; }
done
[ -n "$found" ] && pass "its position slider is a rendered one ($(basename "$found"))" ||
  fail "its position slider is a rendered one" "no frame of ticks 0-400 has it"

step=2
# The demo mix itself, animating: a screenshot is one of its frames.
"$mixpack" render "$bundle/Mixes/demo.kvm" "$work/demo-frames" --frames 0-400 >/dev/null
play_and_shoot "$bundle/Mixes/demo.kvm" "demo"
ticks=""
for n in 1 2 3; do
  ticks="$(matching_ticks "$work/win-$n.png" "$work/demo-frames" | tr '\n' ' ')"
  [ -n "$ticks" ] && break
done
cp "$work/win-1.png" "$work/shot.png"
[ -n "$ticks" ] && pass "an animated window is the rendered frame of tick $ticks" ||
  fail "an animated window is a rendered frame" "none of ticks 0-400 in three screenshots"

exit "$status"
