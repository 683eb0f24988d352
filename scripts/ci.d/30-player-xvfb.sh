#!/usr/bin/env bash
# The player's main window under a real X server with a window manager: shape
# holes, the face, dragging, always on top, hover and the EXIT button, clicked
# with xdotool and checked on screenshots. Failing checks keep their
# screenshot in <build>/xvfb-failures/player/. With --docs FOLDER it also
# keeps a screenshot of the window for the README.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
docs=""
[ "${1:-}" = "--docs" ] && docs="$2"
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check player 800x600

player_environment
private_skins "$bundle"

start_player() {
  "$bundle/tunebox" "$@" >"$work/out.log" 2>"$work/err.log" &
  player_pid=$!
  pids+=("$player_pid")
}

step=1
start_player --choose
if ! cancel_open_dialog || ! win="$(find_window "^Vadid Lumora Tuneboxer")"; then
  shot; fail "starts" "$(cat "$work/err.log")"; exit 1
fi
pass "starts"
sleep 0.5
read -r wx wy <<<"$(window_position "$win")"
# Marzet is 460 x 310, centred on the 800 x 600 screen.
step=2
[ "$wx $wy" = "170 145" ] && pass "centred" || fail "centred" "at $wx,$wy"
shot
[ -n "$docs" ] && convert "$work/shot.png" -crop "460x310+$wx+$wy" +repage "$docs/player-marzet.png"

step=3
expect_pixel "corner hole shows the root" $((wx + 1)) $((wy + 1)) "0,0,0"
face="$(pixel $((wx + 20)) $((wy + 150)))"
[ "$face" != "0,0,0" ] && pass "face drawn" || fail "face drawn" "black at the body"

step=4
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && pass "always on top" ||
  fail "always on top" "$(xprop -id "$win" _NET_WM_STATE)"

step=5
# Hover: the OPEN button (385,100 - 441,128) lights.
shot; before="$(pixel $((wx + 411)) $((wy + 104)))"
xdotool mousemove $((wx + 411)) $((wy + 114))
sleep 0.4; shot; lit="$(pixel $((wx + 411)) $((wy + 104)))"
[ "$before" != "$lit" ] && pass "hover lights" || fail "hover lights" "still $lit"
xdotool mousemove $((wx + 20)) $((wy + 150))
sleep 0.4; shot; after="$(pixel $((wx + 411)) $((wy + 104)))"
[ "$after" = "$before" ] && pass "leaving ends hover" || fail "leaving ends hover" "$after"
xdotool mousemove 5 5
sleep 0.3

step=6
# Drag by the background (left of the visualization).
xdotool mousemove $((wx + 15)) $((wy + 150)) mousedown 1
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 10 6; sleep 0.05; done
xdotool mouseup 1
sleep 0.5
read -r nx ny <<<"$(window_position "$win")"
[ "$nx $ny" = "$((wx + 50)) $((wy + 30))" ] && pass "drags by the background" ||
  { shot; fail "drags by the background" "at $nx,$ny"; }
wx=$nx; wy=$ny

step=7
# Dragging from a button does not move the window.
xdotool mousemove $((wx + 350)) $((wy + 150)) mousedown 1
for _ in 1 2 3; do xdotool mousemove_relative -- 10 6; sleep 0.05; done
xdotool mouseup 1
sleep 0.4
read -r nx ny <<<"$(window_position "$win")"
[ "$nx $ny" = "$wx $wy" ] && pass "a button does not drag" || fail "a button does not drag" "at $nx,$ny"

step=8
# EXIT (400,40 - 430,56) ends the program with status 0.
xdotool mousemove $((wx + 415)) $((wy + 48)) click 1
code=""
for _ in $(seq 50); do
  if ! kill -0 "$player_pid" 2>/dev/null; then wait "$player_pid" && code=0 || code=$?; break; fi
  sleep 0.1
done
[ "$code" = "0" ] && pass "EXIT ends the program" || { shot; fail "EXIT ends the program" "status '$code'"; }

# A mix made here: an 8-second tone, Marzet as its skin, a red picture from
# tick 2 to tick 40, then colour cycling (the pulsing background changes every tick).
step=9
mixsrc="$work/mixsrc"
mkdir -p "$mixsrc/pictures"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=8" -ac 2 "$mixsrc/song.wav"
convert -size 255x172 xc:'#FF0000' "$mixsrc/pictures/0-red.png"
cp "$bundle/Skins/Marzet.kvs" "$mixsrc/skin.kvs"
printf '2 picture show 0\n40 picture hide\n40 cycle on 4\n' >"$mixsrc/cues.txt"
"$bundle/mixpack" mix "$mixsrc" -o "$work/test.kvm" >/dev/null
# A private copy of the bundle: nothing may be written into it (checked at the end).
copy_bundle "$bundle"
touch "$work/copied"
start_player_from() { "$work/bundle/tunebox" "$@" >"$work/out.log" 2>"$work/err.log" & player_pid=$!; pids+=("$player_pid"); }
start_player_from "$work/test.kvm"
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "mix starts" "$(cat "$work/err.log")"; exit 1; }
# "Loading Song..." runs 5 s; the picture is up from tick 2 on.
sleep 5.4
read -r wx wy <<<"$(window_position "$win")"
vx=$((wx + 160)); vy=$((wy + 150))
expect_pixel "the mix's picture at its tick" "$vx" "$vy" "255,0,0"
colours() {  # distinct colours of the visualization point over five shots 0.3 s apart
  local seen=""
  for _ in 1 2 3 4 5; do shot; seen+="$(pixel "$vx" "$vy") "; sleep 0.3; done
  tr ' ' '\n' <<<"$seen" | sed '/^$/d' | sort -u | wc -l
}
sleep 1
n="$(colours)"
[ "$n" -gt 1 ] && pass "cycling animates" || fail "cycling animates" "one colour in 1.5 s"

step=10
# PAUSE (385,64 - 441,92) stops the animation, PLAY (325,64 - 381,92) resumes it.
xdotool mousemove $((wx + 411)) $((wy + 78)) click 1
sleep 0.3
n="$(colours)"
[ "$n" = 1 ] && pass "pause stops the animation" || fail "pause stops the animation" "$n colours"
xdotool mousemove $((wx + 355)) $((wy + 78)) click 1
sleep 0.2
n="$(colours)"
[ "$n" -gt 1 ] && pass "play resumes it" || fail "play resumes it" "one colour in 1.5 s"
xdotool mousemove 5 5

step=11
# The song ends about 8 s after it started; the program ends by itself with 0.
code=""
for _ in $(seq 150); do
  if ! kill -0 "$player_pid" 2>/dev/null; then wait "$player_pid" && code=0 || code=$?; break; fi
  sleep 0.1
done
[ "$code" = "0" ] && pass "ends with the song" || { shot; fail "ends with the song" "status '$code'"; }
# (ls fails for the patterns that match nothing, as they should.)
leftover="$(cd "$XDG_CACHE_HOME/tunebox" && { ls -d VuruZize.* Skins/VuruZize.* Skins/Current/* 2>/dev/null || true; } | tr '\n' ' ')"
[ "$leftover" = "VuruZize.wav " ] && pass "only the converted song stays (in the cache)" ||
  fail "only the converted song stays (in the cache)" "$leftover"
written="$(cd "$work/bundle" && find . -newer "$work/copied" | tr '\n' ' ')"
[ -z "$written" ] && pass "nothing was written into the program folder" ||
  fail "nothing was written into the program folder" "$written"

exit "$status"
