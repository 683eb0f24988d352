#!/usr/bin/env bash
# A real drag and drop under Xvfb with a window manager: files dropped on the
# player's window through the X drag-and-drop protocol (xdotool cannot drag
# files, so tests/platform/window/xvfb/xdnd-drop.c is the file manager). While OPEN is
# enabled the first mix among them loads and plays; once a mix plays, OPEN is
# disabled and another drop changes nothing. Failing checks keep their
# screenshot in <build>/xvfb-failures/drop/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check drop
cc tests/platform/window/xvfb/xdnd-drop.c -o "$work/xdnd-drop" -lX11
xvfb_start 800x600

player_environment
# The player's working files go to the private cache; the copy of the bundle
# stays as it was.
copy_bundle "$bundle"
mkdir -p "$work/drops"
echo "not a mix" >"$work/drops/notes.txt"
cp "$bundle/Mixes/demo.kvm" "$work/drops/my demo.kvm"
cp "$bundle/Mixes/demo.kvm" "$work/drops/second.kvm"

"$work/bundle/tunebox" --choose >"$work/out.log" 2>"$work/err.log" &
player_pid=$!
pids+=("$player_pid")

step=1
cancel_open_dialog || { shot; fail "starts idle" "the open dialog did not close"; exit 1; }
win="$(find_window "^Vadid Lumora Tuneboxer")" || { shot; fail "starts" "$(cat "$work/err.log")"; exit 1; }
pass "starts"
sleep 0.5
read -r wx wy <<<"$(window_position "$win")"
# Over the body, left of the visualization.
xdotool mousemove $((wx + 20)) $((wy + 150))
sleep 0.2

step=2
if "$work/xdnd-drop" "$win" "$work/drops/notes.txt" "$work/drops/my demo.kvm" "$work/drops/second.kvm"; then
  pass "the window takes the drop"
else
  shot; fail "the window takes the drop" "xdnd-drop said $?"
fi

step=3
# The dropped mix loads as OPEN would load it: its song is converted beside
# the program ("Loading Song..." runs five seconds), and it plays.
for _ in $(seq 150); do [ -e "$XDG_CACHE_HOME/tunebox/VuruZize.wav" ] && break; sleep 0.1; done
[ -e "$XDG_CACHE_HOME/tunebox/VuruZize.wav" ] && pass "the first mix among the files loads" ||
  { shot; fail "the first mix among the files loads" "no converted song; $(cat "$work/err.log")"; }
kill -0 "$player_pid" 2>/dev/null && pass "the player runs" || fail "the player runs" "it ended"

step=4
# Playing, OPEN is disabled: a second drop is taken by the window but loads
# nothing (the converted song stays the first one's).
sleep 5.5
before="$(stat -c %Y.%s "$XDG_CACHE_HOME/tunebox/VuruZize.wav")"
win="$(find_window "^Vadid Lumora Tuneboxer")" || true
read -r wx wy <<<"$(window_position "$win")"
xdotool mousemove $((wx + 20)) $((wy + 150))
sleep 0.2
"$work/xdnd-drop" "$win" "$work/drops/second.kvm" || true
sleep 1
after="$(stat -c %Y.%s "$XDG_CACHE_HOME/tunebox/VuruZize.wav")"
[ "$before" = "$after" ] && [ ! -e "$XDG_CACHE_HOME/tunebox/VuruZize.wma" ] && pass "a drop while OPEN is disabled does nothing" ||
  fail "a drop while OPEN is disabled does nothing" "the song was converted again"

kill -TERM "$player_pid"
code=0
wait "$player_pid" || code=$?
[ "$code" = 0 ] && pass "ends on SIGTERM" || fail "ends on SIGTERM" "status $code"
exit "$status"
