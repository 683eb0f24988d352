#!/usr/bin/env bash
# The player on the demo mix under a real X server with a window manager, as
# a user drives it with the wheel, the keyboard and Ctrl+D: the wheel moves
# the volume, band and balance sliders the way it turns; Tab shows where the
# keyboard focus is on the skinned buttons (a mouse press hides it again);
# at 2x the main window and the equalizer stay whole on the screen, the
# equalizer beside the main window, its EXIT clickable. Checked on
# screenshots and window geometry; failing checks keep their screenshot in
# <build>/xvfb-failures/keys-wheel/. The web-link warning and the open dialog
# are checked too; with --docs FOLDER the warning's, the equalizer's and the
# idle player's screenshots are kept there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
docs=""
[ "${1:-}" = "--docs" ] && docs="$(cd "$2" && pwd)"
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
sw=1920; sh=1080
xvfb_check keys-wheel "${sw}x$sh"

player_environment
private_skins "$bundle"
# The player works in its program folder: a private copy of the bundle.
copy_bundle "$bundle"

crop() {  # NAME X Y W H: a crop of a new screenshot, as $work/NAME.png
  shot
  convert "$work/shot.png" -crop "${4}x${5}+${2}+${3}" +repage "$work/$1.png"
}
changed() {  # A B: how many pixels differ
  compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}
same() {  # NAME A B
  local ae; ae="$(changed "$2" "$3")"
  [ "$ae" = "0" ] && pass "$1" || { fail "$1" "$ae pixels differ"; cp "$work/$2.png" "$work/$3.png" "$failures/" 2>/dev/null || true; }
}
# The centre of the pixels that differ between crops A and B: "X Y".
change_centre() {
  compare "$work/$1.png" "$work/$2.png" -compose Src -highlight-color white -lowlight-color black \
    "$work/diff.png" 2>/dev/null || true
  convert "$work/diff.png" -trim -format '%w %h %X %Y' info: 2>/dev/null |
    awk '{gsub(/\+/, "", $3); gsub(/\+/, "", $4); print int($3 + $1 / 2), int($4 + $2 / 2)}'
}
wheel() {  # X Y BUTTON COUNT: turns the wheel (4 up, 5 down) over a point
  xdotool mousemove "$1" "$2"
  sleep 0.1
  for _ in $(seq "$4"); do xdotool click "$3"; done
  sleep 0.4
}
# Our top-level windows on the screen: "ID X Y W H" per line.
our_windows() {
  local id
  for id in $(xdotool search --onlyvisible --class tunebox 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '/Absolute upper-left X/{x=$4}
      /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
      END{if (w > 1 && h > 1) print id, x, y, w, h}'
  done
}
# The equalizer: our window of its size at FACTOR.
eq_geometry() {  # FACTOR -> "X Y W H"
  our_windows | awk -v w=$((255 * $1)) -v h=$((269 * $1)) '$4 == w && $5 == h {print $2, $3, $4, $5; exit}'
}
main_geometry() {  # -> "X Y W H"
  window_geometry "$win"
}
on_screen() {  # X Y W H
  [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$sw" ] && [ $(($2 + $4)) -le "$sh" ]
}

step=1
"$work/bundle/tunebox" "$work/bundle/Mixes/demo.kvm" >"$work/out.log" 2>"$work/err.log" &
player_pid=$!
pids+=("$player_pid")
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "starts" "$(cat "$work/err.log")"; exit 1; }
# The demo mix's skin, Sundown: 420 x 320; the volume slider 350,52 - 366,224,
# EQ 28,102 - 74,126, the buttons in three groups (below: 58..354 the bottom row).
read -r wx wy _ _ < <(main_geometry)
sleep 0.5
crop vol-hidden $((wx + 350)) $((wy + 52)) 16 172
# "Loading Song..." runs 5 s; the volume slider shows once the song plays.
for _ in $(seq 40); do
  crop vol-start $((wx + 350)) $((wy + 52)) 16 172
  [ "$(changed vol-hidden vol-start)" != "0" ] && break
  sleep 0.25
done
[ "$(changed vol-hidden vol-start)" != "0" ] && pass "the song plays, the volume slider shows" ||
  fail "the song plays, the volume slider shows" "no volume slider after 10 s"

step=2
# The volume starts loudest, its thumb at the top: up keeps it there, down
# turns it down, up again brings it back to the top.
vx=$((wx + 358)); vy=$((wy + 138))
wheel $vx $vy 4 3
crop vol-up $((wx + 350)) $((wy + 52)) 16 172
same "wheel up at the loudest: the thumb stays at the top" vol-start vol-up
wheel $vx $vy 5 10
crop vol-down $((wx + 350)) $((wy + 52)) 16 172
read -r _ cy < <(change_centre vol-start vol-down)
[ "$(changed vol-start vol-down)" != "0" ] && [ "${cy:-0}" -gt 8 ] && pass "wheel down turns the volume down" ||
  fail "wheel down turns the volume down" "$(changed vol-start vol-down) pixels changed, around row ${cy:-none}"
wheel $vx $vy 4 10
crop vol-back $((wx + 350)) $((wy + 52)) 16 172
same "wheel up turns it back up to the loudest" vol-start vol-back

step=3
# Tab moves the keyboard focus; on a skinned button it shows. The buttons'
# areas only (the visualization moves, the sliders show their own focus).
buttons() {  # NAME: the three button groups side by side
  shot
  convert "$work/shot.png" \( -clone 0 -crop 298x26+$((wx + 56))+$((wy + 256)) \) \
    \( -clone 0 -crop 46x88+$((wx + 28))+$((wy + 102)) \) \
    \( -clone 0 -crop 84x16+$((wx + 254))+$((wy + 30)) \) -delete 0 +repage +append "$work/$1.png"
}
xdotool mousemove $((wx + 40)) $((wy + 60)) click 1
xdotool mousemove 5 5
sleep 0.4
buttons idle
shown=0
for i in $(seq 10); do
  xdotool key Tab
  sleep 0.25
  buttons "tab-$i"
  [ "$(changed idle "tab-$i")" != "0" ] && shown=$((shown + 1))
done
cp "$work/tab-10.png" "$work/shot.png"
[ "$shown" -ge 4 ] && pass "Tab shows the focus on the skinned buttons ($shown of 10)" ||
  fail "Tab shows the focus on the skinned buttons" "$shown of 10 Tabs showed anything on them"
# Round to a button that shows it, then a mouse press on the background.
for _ in $(seq 12); do
  buttons cued
  [ "$(changed idle cued)" != "0" ] && break
  xdotool key Tab
  sleep 0.25
done
xdotool mousemove $((wx + 40)) $((wy + 60)) click 1
xdotool mousemove 5 5
sleep 0.4
buttons pressed
same "a mouse press hides the focus again" idle pressed

step=4
# EQ opens the equalizer beside the main window.
xdotool mousemove $((wx + 51)) $((wy + 114)) click 1
sleep 0.8
xdotool mousemove 5 5
read -r ex ey ew eh < <(eq_geometry 1) || true
[ -n "${eh:-}" ] && pass "EQ opens the equalizer" || { shot; fail "EQ opens the equalizer" "$(our_windows | tr '\n' ';')"; exit 1; }
# Band 1: 19,68 (18 x 143) in the dialog, its thumb in the middle at 0. Up
# raises it; down brings it back.
bx=$((ex + 28)); by=$((ey + 139))
crop band-start $((ex + 19)) $((ey + 68)) 18 143
wheel $bx $by 4 40
crop band-up $((ex + 19)) $((ey + 68)) 18 143
read -r _ cy < <(change_centre band-start band-up)
[ "$(changed band-start band-up)" != "0" ] && [ "${cy:-200}" -lt 66 ] && pass "wheel up raises a band" ||
  fail "wheel up raises a band" "$(changed band-start band-up) pixels changed, around row ${cy:-none} of 143"
wheel $bx $by 5 40
crop band-back $((ex + 19)) $((ey + 68)) 18 143
same "wheel down brings the band back to 0" band-start band-back
# Balance: 28,24 (195 x 19), its thumb in the middle: up moves it right.
crop bal-start $((ex + 28)) $((ey + 24)) 195 19
wheel $((ex + 125)) $((ey + 33)) 4 20
crop bal-up $((ex + 28)) $((ey + 24)) 195 19
read -r cx _ < <(change_centre bal-start bal-up)
[ "$(changed bal-start bal-up)" != "0" ] && [ "${cx:-0}" -gt 100 ] && pass "wheel up moves the balance right" ||
  fail "wheel up moves the balance right" "$(changed bal-start bal-up) pixels changed, around column ${cx:-none} of 195"
wheel $((ex + 125)) $((ey + 33)) 5 20
crop bal-back $((ex + 28)) $((ey + 24)) 195 19
same "wheel down brings the balance back to the centre" bal-start bal-back

[ -n "$docs" ] && { shot; convert "$work/shot.png" -crop "${ew}x$eh+$ex+$ey" +repage "$docs/equalizer.png"; }

step=5
# Ctrl+D with the equalizer open: both windows twice as large, whole on the
# screen, the equalizer beside the main window (touching one of its sides).
xdotool key ctrl+d
sleep 0.8
shot
read -r mx my mw mh < <(main_geometry)
read -r ex ey ew eh < <(eq_geometry 2) || true
if [ -z "${eh:-}" ]; then
  fail "2x: the equalizer is twice as large" "$(our_windows | tr '\n' ';')"
else
  on_screen "$mx" "$my" "$mw" "$mh" && pass "2x: the main window is on the screen" ||
    fail "2x: the main window is on the screen" "${mw}x$mh at $mx,$my"
  on_screen "$ex" "$ey" "$ew" "$eh" && pass "2x: the equalizer is on the screen" ||
    fail "2x: the equalizer is on the screen" "${ew}x$eh at $ex,$ey"
  beside=no
  if [ $((ex + ew)) -le "$mx" ] || [ "$ex" -ge $((mx + mw)) ] || [ $((ey + eh)) -le "$my" ] || [ "$ey" -ge $((my + mh)) ]; then
    { [ $((ex + ew)) = "$mx" ] || [ "$ex" = $((mx + mw)) ] || [ $((ey + eh)) = "$my" ] || [ "$ey" = $((my + mh)) ]; } && beside=yes
  fi
  [ "$beside" = yes ] && pass "2x: the equalizer is beside the main window" ||
    fail "2x: the equalizer is beside the main window" "${ew}x$eh at $ex,$ey; main ${mw}x$mh at $mx,$my"
  # EXIT: 201,217 (34 x 33) in the dialog, at 2x.
  xdotool mousemove $((ex + 2 * 218)) $((ey + 2 * 233)) click 1
  sleep 0.6
  [ -z "$(eq_geometry 2)" ] && pass "2x: EXIT closes the equalizer" ||
    { shot; fail "2x: EXIT closes the equalizer" "still open"; }
fi
xdotool mousemove $((mx + 80)) $((my + 120)) click 1
sleep 0.2
xdotool key ctrl+d
sleep 0.6
read -r mx my mw mh < <(main_geometry)
[ "$mw $mh" = "420 320" ] && on_screen "$mx" "$my" "$mw" "$mh" && pass "back at 1x on the screen" ||
  { shot; fail "back at 1x on the screen" "${mw}x$mh at $mx,$my"; }

step=6
# Dragged near the screen's bottom-right corner, then Ctrl+D: the window
# would run past both edges; it comes back whole.
xdotool mousemove $((mx + 40)) $((my + 60)) mousedown 1
for _ in $(seq 10); do xdotool mousemove_relative -- 60 50; sleep 0.05; done
xdotool mouseup 1
sleep 0.4
read -r mx my mw mh < <(main_geometry)
[ $((mx + 2 * mw)) -gt "$sw" ] && [ $((my + 2 * mh)) -gt "$sh" ] ||
  fail "dragged near the corner" "at $mx,$my"
xdotool key ctrl+d
sleep 0.8
read -r mx my mw mh < <(main_geometry)
[ "$mw $mh" = "840 640" ] && on_screen "$mx" "$my" "$mw" "$mh" && pass "2x near the corner: the window is on the screen" ||
  { shot; fail "2x near the corner: the window is on the screen" "${mw}x$mh at $mx,$my"; }

kill "$player_pid" 2>/dev/null || true
wait "$player_pid" 2>/dev/null || true

step=7
# Idle on Marzet (460 x 310), started as the menu does (--choose): the open
# dialog's frame offers no maximize (Motif hints without the maximize and
# resize functions); cancelled, the web link (34,268 - 206,290) opens the
# warning, centred over the player.
"$work/bundle/tunebox" --choose >"$work/out.log" 2>"$work/err.log" &
player_pid=$!
pids+=("$player_pid")
open="$(find_window "^Open$")" || true
if [ -z "$open" ]; then
  shot; fail "--choose shows the open dialog" "$(cat "$work/err.log")"
else
  sleep 0.3
  hints="$(xprop -id "$open" _MOTIF_WM_HINTS | sed 's/.*= //')"
  functions="$(cut -d, -f2 <<<"$hints" | tr -d ' ')"
  if [ -n "$functions" ] && [ $((functions & 0x13)) = 0 ] && [ $(($(cut -d, -f1 <<<"$hints") & 1)) = 1 ]; then
    pass "the open dialog offers no maximize"
  else
    shot; fail "the open dialog offers no maximize" "_MOTIF_WM_HINTS $hints"
  fi
fi
cancel_open_dialog || { shot; fail "idle" "the open dialog did not close"; }
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "starts idle" "$(cat "$work/err.log")"; exit 1; }
sleep 0.5
read -r mx my mw mh < <(main_geometry)
[ -n "$docs" ] && { shot; convert "$work/shot.png" -crop "${mw}x$mh+$mx+$my" +repage "$docs/player-marzet.png"; }
xdotool mousemove $((mx + 120)) $((my + 279)) click 1
sleep 0.8
alert="$(find_window "^Online Connection$")" || true
if [ -z "$alert" ]; then
  shot; fail "the web link opens the warning" "$(our_windows | tr '\n' ';')"
else
  read -r ax ay aw ah < <(window_geometry "$alert")
  dx=$(((ax + aw / 2) - (mx + mw / 2))); dy=$(((ay + ah / 2) - (my + mh / 2)))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] && pass "the warning is centred over the player" ||
    { shot; fail "the warning is centred over the player" "${aw}x$ah at $ax,$ay; player ${mw}x$mh at $mx,$my"; }
  [ -n "$docs" ] && { shot; convert "$work/shot.png" -crop "${aw}x$ah+$ax+$ay" +repage "$docs/warning.png"; }
  xdotool key Escape
  sleep 0.4
fi
kill "$player_pid" 2>/dev/null || true
wait "$player_pid" 2>/dev/null || true
exit "$status"
