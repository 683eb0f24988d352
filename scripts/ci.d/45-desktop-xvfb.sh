#!/usr/bin/env bash
# The player on a desktop user's ordinary paths, under Xvfb with openbox, with
# real clicks and typing: the command line's switches, the menu's start
# (--choose), typing a path into the open dialog, always on top after OPEN,
# and what the command line says of a missing file, a text file named .kvm
# and a mix not named as one. Failing checks keep their screenshot in
# <build>/xvfb-failures/desktop/; with --docs FOLDER the open dialog's picture
# is kept there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
docs=""
[ "${1:-}" = "--docs" ] && docs="$2"
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check desktop 800x600

player_environment
export TUNEBOX_FILE_DIALOG=own
copy_bundle "$bundle"
player="$work/bundle/tunebox"
music="$work/music"
mkdir -p "$music"
# A 20-second mix on Marzet that shows red from tick 2, and a text file named
# like a mix.
mixsrc="$work/mixsrc"
mkdir -p "$mixsrc/pictures"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=20" -ac 2 "$mixsrc/song.wav"
convert -size 255x172 xc:'#FF0000' "$mixsrc/pictures/0-red.png"
cp "$bundle/Skins/Marzet.kvs" "$mixsrc/skin.kvs"
printf '2 picture show 0\n' >"$mixsrc/cues.txt"
"$bundle/mixpack" mix "$mixsrc" -o "$music/demo.kvm" >/dev/null
echo "just some text" >"$music/notamix.kvm"
printf '[HKEY_LOCAL_MACHINE\\Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop Player\\1.0\\Desktop Player\\Locations]\nMusic=%s\n' \
  "$music" >"$TUNEBOX_REGISTRY"

start_player() {
  "$player" "$@" >"$work/out.log" 2>"$work/err.log" &
  player_pid=$!
  pids+=("$player_pid")
}
stop_player() {
  kill "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
}
ended_with() {  # STATUS: the player ends within 5 s with it
  local code=""
  for _ in $(seq 50); do
    if ! kill -0 "$player_pid" 2>/dev/null; then wait "$player_pid" && code=0 || code=$?; break; fi
    sleep 0.1
  done
  [ "$code" = "$1" ]
}
no_window() {  # REGEX: none shows within a second
  sleep 1
  ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}
type_into() {  # WINDOW TEXT: typed as a user types, then Enter
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool type --delay 15 "$2"
  xdotool key Return
}

# --- 1. the command line's conventions: help and version without a display
step=1
out="$(env -u DISPLAY "$player" --help 2>&1)" && [ "${out%%$'\n'*}" = "Usage: tunebox [--choose] [MIX]" ] &&
  pass "--help prints the usage without a display" || fail "--help prints the usage without a display" "$out"
out="$(env -u DISPLAY "$player" --version 2>&1)" && [ "${out%% *}" = "tunebox" ] &&
  pass "--version prints the version" || fail "--version prints the version" "$out"
start_player --help
if ended_with 0 && no_window "^Vadid Lumora Tuneboxer"; then pass "--help opens no window"; else shot; fail "--help opens no window" "$(cat "$work/err.log")"; stop_player; fi
said="$(script -qefc "$player 2>&1" /dev/null | tr -d '\r')" || true
case "$said" in "usage: tunebox"*) pass "a bare start on a terminal says the usage" ;; *) fail "a bare start on a terminal says the usage" "'$said'" ;; esac

# --- 2. the menu's start: the idle window with the open dialog up
step=2
start_player --choose
if dialog="$(find_window "^Open$")"; then
  pass "--choose opens the open dialog"
  sleep 0.3
  shot
  [ -n "$docs" ] && cp "$work/shot.png" "$docs/open-dialog.png"
else
  shot; fail "--choose opens the open dialog" "$(cat "$work/err.log")"
fi
cancel_open_dialog && pass "Escape cancels the dialog" || { shot; fail "Escape cancels the dialog" ""; }
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "the player window is up" ""; exit 1; }
pass "the idle player window is up"
read -r wx wy <<<"$(window_position "$win")"
# OPEN (386,100 - 436,128) opens it again: it was left enabled.
xdotool mousemove $((wx + 411)) $((wy + 114)) click 1
dialog="$(find_window "^Open$")" && pass "OPEN is enabled after the cancel" || { shot; fail "OPEN is enabled after the cancel" ""; }

# Each check below starts its own player, idle (the menu's way), so that it
# stands on its own; OPEN's dialog comes up by a click on OPEN.
idle_player() {
  start_player --choose
  cancel_open_dialog || true
  win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "the idle player" "$(cat "$work/err.log")"; exit 1; }
  sleep 0.3
  read -r wx wy <<<"$(window_position "$win")"
  xdotool mousemove $((wx + 411)) $((wy + 114)) click 1
  dialog="$(find_window "^Open$")" || { shot; fail "OPEN opens its dialog" ""; exit 1; }
}

# --- 3. a path typed into the open dialog opens that file, not the list's
step=3
stop_player
idle_player
type_into "$dialog" "$music/notamix.kvm"
if box="$(find_window "^Tunebox$")" && grep -q "notamix.kvm" "$work/err.log"; then
  pass "the typed path is what opens (and is said to be no mix)"
else
  shot; fail "the typed path is what opens" "stderr: $(cat "$work/err.log")"
fi
if xdotool search --onlyvisible --name "Loading" >/dev/null 2>&1; then shot; fail "no other mix loads" "a loading bar is up"; fi
stop_player

# --- 4. always on top after a mix is opened with OPEN
step=4
idle_player
# Enter with nothing typed: the list's row, demo.kvm.
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key Return
# "Loading Song..." runs 5 s; then the mix's picture shows from tick 2.
sleep 6.5
read -r wx wy <<<"$(window_position "$win")"
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && pass "on top after OPEN" ||
  fail "on top after OPEN" "$(xprop -id "$win" _NET_WM_STATE)"
xmessage -geometry 780x580+10+10 -bg '#0000FF' -name cover "another window" >/dev/null 2>&1 &
pids+=($!)
cover="$(find_window "^cover$")" || true
[ -n "$cover" ] && { xdotool windowactivate --sync "$cover" >/dev/null 2>&1 || true; xdotool windowraise "$cover"; }
sleep 0.5
expect_pixel "the player stays above a raised window" $((wx + 160)) $((wy + 150)) "255,0,0"
kill "${pids[-1]}" 2>/dev/null || true
stop_player

# --- 5. a second copy hands its mix to the running one over the session bus
step=5
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)"
export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
pids+=("${bus##*$'\n'}")
start_player --choose
cancel_open_dialog || true
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "the idle player" "$(cat "$work/err.log")"; }
first_pid=$player_pid
sleep 0.5
# As xdg-open starts it: a new process with the mix, in another folder.
(cd "$music" && "$player" demo.kvm) >"$work/second.log" 2>&1 && code=0 || code=$?
[ "$code" = 0 ] && pass "the second copy hands over and ends with 0" || fail "the second copy hands over and ends with 0" "status $code: $(cat "$work/second.log")"
sleep 6.5
read -r wx wy <<<"$(window_position "$win")"
expect_pixel "the running copy loads the handed-over mix" $((wx + 160)) $((wy + 150)) "255,0,0"
active="$(xdotool getactivewindow 2>/dev/null || true)"
[ "$active" = "$win" ] && pass "the running copy is at the front" || fail "the running copy is at the front" "active $active, player $win"
"$player" "$music/demo.kvm" >"$work/second.log" 2>&1 && code=0 || code=$?
if [ "$code" = 0 ] && box="$(find_window "^Tunebox$")" && grep -q "is playing a mix" "$work/err.log"; then
  pass "while a mix plays the running copy says so"
else
  shot; fail "while a mix plays the running copy says so" "status $code; stderr: $(cat "$work/err.log")"
fi
player_pid=$first_pid
stop_player
unset DBUS_SESSION_BUS_ADDRESS

# --- 6. what the command line says: as OPEN says it, in a box and on stderr
step=6
cp "$music/demo.kvm" "$music/demo-unnamed"
check_said() {  # NAME FILE WORDS
  start_player "$2"
  if box="$(find_window "^Tunebox$")" && grep -q "$3" "$work/err.log"; then
    pass "$1"
  else
    shot; fail "$1" "stderr: $(cat "$work/err.log")"
  fi
  stop_player
}
check_said "a missing file is said" "$music/gone.kvm" "File not found"
check_said "a text file named .kvm is said" "$music/notamix.kvm" "not a mix"
check_said "a mix not named as one is said" "$music/demo-unnamed" 'named with ".kvm"'

[ "$status" -eq 0 ] || echo "screenshots of the failures: $failures" >&2
exit "$status"
