#!/usr/bin/env bash
# The player at twice its size under a real X server with a window manager:
# GDK_SCALE=2 (and a screen of 192 dpi) doubles the window; its shape holes,
# face, hover and pressed buttons and the visualization (drawn by the
# feedback thread) are on screenshots exactly the 1x pictures scaled by
# ImageMagick's pixel replication; clicks land where the screen shows the
# buttons (EXIT ends the program), and Ctrl+D toggles 1x and 2x. Failing
# checks keep their screenshot and crops in <build>/xvfb-failures/scale/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check scale 1920x1200

player_environment
private_skins "$bundle"
# Marzet: 460 x 310; OPEN 385,100 - 441,128; EXIT 400,40 - 430,56; the
# visualization 34,62 - 289,234 (its mask's corners show the face).
skin_w=460; skin_h=310

player_pid=""
start_player() {  # SCALE PROGRAM ARGS...: SCALE "" leaves GDK_SCALE unset
  local scale="$1"; shift
  if [ -n "$scale" ]; then
    GDK_SCALE="$scale" "$@" >"$work/out.log" 2>"$work/err.log" &
  else
    env -u GDK_SCALE "$@" >"$work/out.log" 2>"$work/err.log" &
  fi
  player_pid=$!
  pids+=("$player_pid")
  [ "${!#}" != --choose ] || cancel_open_dialog || { shot; fail "idle" "the open dialog did not close"; }
  win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "starts" "$(cat "$work/err.log")"; exit 1; }
  sleep 0.6
}
stop_player() {
  kill "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
}
# The client area on the screen: x y width height.
geometry() {
  window_geometry "$win"
}
crop() {  # NAME X Y W H: a crop of a new screenshot, as $work/NAME.png
  shot
  convert "$work/shot.png" -crop "${4}x${5}+${2}+${3}" +repage "$work/$1.png"
}
scaled_is() {  # NAME ONE TWO FACTOR: crop TWO is crop ONE scaled by FACTOR, pixel for pixel
  local ae
  convert "$work/$2.png" -scale "$((100 * $4))%" "$work/want.png"
  ae="$(compare -metric AE "$work/want.png" "$work/$3.png" "$work/diff.png" 2>&1)" || true
  if [ "$ae" = "0" ]; then pass "$1"; return 0; fi
  fail "$1" "$ae pixels differ from $2 scaled by $4"
  cp "$work/$2.png" "$failures/$step-$2.png"
  cp "$work/$3.png" "$failures/$step-$3.png"
  cp "$work/diff.png" "$failures/$step-${1// /-}-diff.png" 2>/dev/null || true
}
differs() {  # NAME A B: crops A and B are not the same picture (a check that saw something)
  local ae
  ae="$(compare -metric AE "$work/$2.png" "$work/$3.png" null: 2>&1)" || true
  if [ "$ae" != "0" ]; then pass "$1"; return 0; fi
  fail "$1" "$2 and $3 are the same picture"
  cp "$work/$2.png" "$failures/$step-$2.png"
}
size_is() {  # NAME W H
  local x y w h
  read -r x y w h < <(geometry)
  [ "$w $h" = "$2 $3" ] && pass "$1" || { shot; fail "$1" "${w}x$h at $x,$y"; }
}
ctrl_d() {
  xdotool key ctrl+d
  sleep 0.6
}
# The states every run goes through: idle (shape holes and face), OPEN
# lit, OPEN pressed; crops named PREFIX-idle and so on. The pointer starts
# away from the window.
states() {  # PREFIX FACTOR
  local f="$2" x y w h
  read -r x y w h < <(geometry)
  ox=$x; oy=$y
  crop "$1-idle" "$x" "$y" $((skin_w * f)) $((skin_h * f))
  # The middle of OPEN's last screen pixel block row, where the screen shows it.
  local bx=$((x + 411 * f)) by=$((y + 114 * f))
  xdotool mousemove "$bx" "$by"
  sleep 0.4
  crop "$1-hover" "$x" "$y" $((skin_w * f)) $((skin_h * f))
  xdotool mousedown 1
  sleep 0.4
  crop "$1-pressed" "$x" "$y" $((skin_w * f)) $((skin_h * f))
  # Off the button before the release: no click, no file dialog.
  xdotool mousemove $((x + 20 * f)) $((y + 150 * f))
  sleep 0.2
  xdotool mouseup 1
  xdotool mousemove 5 5
  sleep 0.4
}

step=1
start_player 1 "$bundle/tunebox" --choose
size_is "GDK_SCALE=1: the skin's size" "$skin_w" "$skin_h"
states one 1

differs "the pointer lights OPEN" one-idle one-hover
differs "the press shows OPEN pressed" one-hover one-pressed

step=2
# Ctrl+D on the 1x window: twice the size, the top-left corner kept.
xdotool mousemove $((ox + 20)) $((oy + 150)) click 1
sleep 0.2
ctrl_d
size_is "Ctrl+D doubles" $((2 * skin_w)) $((2 * skin_h))
read -r x y _ _ < <(geometry)
[ "$x $y" = "$ox $oy" ] && pass "Ctrl+D keeps the top-left corner" || fail "Ctrl+D keeps the top-left corner" "at $x,$y, was $ox,$oy"
xdotool mousemove 5 5
sleep 0.3
crop toggled "$x" "$y" $((2 * skin_w)) $((2 * skin_h))
scaled_is "toggled to 2x: the 1x picture in blocks" one-idle toggled 2
ctrl_d
size_is "Ctrl+D again: the skin's size" "$skin_w" "$skin_h"
crop back "$x" "$y" "$skin_w" "$skin_h"
scaled_is "back to 1x: the 1x picture" one-idle back 1
stop_player

step=3
start_player 2 "$bundle/tunebox" --choose
size_is "GDK_SCALE=2: twice the skin's size" $((2 * skin_w)) $((2 * skin_h))
states two 2
scaled_is "shape holes and face at 2x" one-idle two-idle 2
scaled_is "hover at 2x" one-hover two-hover 2
scaled_is "pressed at 2x" one-pressed two-pressed 2

step=4
# EXIT clicked where the 2x window shows it: the block of client 415,48.
read -r x y _ _ < <(geometry)
xdotool mousemove $((x + 2 * 415 + 1)) $((y + 2 * 48 + 1)) click 1
code=""
for _ in $(seq 50); do
  if ! kill -0 "$player_pid" 2>/dev/null; then wait "$player_pid" && code=0 || code=$?; break; fi
  sleep 0.1
done
[ "$code" = "0" ] && pass "EXIT at 2x ends the program" || { shot; fail "EXIT at 2x ends the program" "status '$code'"; stop_player; }

step=5
# Without GDK_SCALE the desktop's density decides: Xft.dpi 192 doubles.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192"
start_player "" "$bundle/tunebox" --choose
size_is "Xft.dpi 192: twice the skin's size" $((2 * skin_w)) $((2 * skin_h))
stop_player
xprop -root -remove RESOURCE_MANAGER
start_player "" "$bundle/tunebox" --choose
size_is "no GDK_SCALE, Xvfb's 100 dpi: the skin's size" "$skin_w" "$skin_h"
stop_player

# The visualization while a mix plays: a picture of fine detail (a
# checkerboard, a circle, a bar) drawn by the feedback thread from tick 2 on.
step=6
mixsrc="$work/mixsrc"
mkdir -p "$mixsrc/pictures"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=30" -ac 2 "$mixsrc/song.wav"
convert -size 255x172 pattern:checkerboard -fill '#3080FF' -draw 'circle 128,86 128,30' \
  -fill '#FF2040' -draw 'rectangle 9,11 61,40' "$mixsrc/pictures/0-detail.png"
cp "$bundle/Skins/Marzet.kvs" "$mixsrc/skin.kvs"
printf '2 picture show 0\n' >"$mixsrc/cues.txt"
"$bundle/mixpack" mix "$mixsrc" -o "$work/test.kvm" >/dev/null
# The player works in its program folder: a private copy of the bundle.
copy_bundle "$bundle"
vis() {  # NAME FACTOR: a crop of the visualization area
  local x y
  read -r x y _ _ < <(geometry)
  crop "$1" $((x + 34 * $2)) $((y + 62 * $2)) $((255 * $2)) $((172 * $2))
}
start_player 1 "$work/bundle/tunebox" "$work/test.kvm"
sleep 5.5  # "Loading Song..." runs 5 s
vis vis-one 1
convert "$work/one-idle.png" -crop 255x172+34+62 +repage "$work/vis-idle.png"
differs "the mix's picture is shown" vis-idle vis-one
sleep 0.5
vis vis-one-later 1
scaled_is "the picture stands still at 1x" vis-one vis-one-later 1
stop_player

step=7
start_player 2 "$work/bundle/tunebox" "$work/test.kvm"
sleep 5.5
size_is "a mix's window at 2x" $((2 * skin_w)) $((2 * skin_h))
vis vis-two 2
scaled_is "the visualization at 2x" vis-one vis-two 2
read -r x y _ _ < <(geometry)
xdotool mousemove $((x + 2 * 20)) $((y + 2 * 150)) click 1
sleep 0.2
ctrl_d
vis vis-toggled 1
scaled_is "the visualization after Ctrl+D while playing" vis-one vis-toggled 1
ctrl_d
vis vis-two-again 2
scaled_is "the visualization after Ctrl+D again" vis-one vis-two-again 2
stop_player

[ -n "${TUNEBOX_KEEP_CROPS:-}" ] && cp "$work"/*.png "$TUNEBOX_KEEP_CROPS"/
exit "$status"
