#!/usr/bin/env bash
# Real-window tests: the shaped example under Xvfb with a small window
# manager, driven by xdotool with real clicks and keys, checked on its reports
# and on screenshots taken with ImageMagick (the cursor, which screenshots do
# not hold, through tests/platform/window/xvfb/cursor-probe.c). A failing check keeps
# its screenshot in <build>/xvfb-failures/example/, a failed run its logs
# there too (scripts/lib/xvfb.sh).
# Installs nothing: scripts/setup.sh brings xvfb, xdotool, imagemagick, openbox
# (and, with SDL's headers, the X11 and XFixes headers the probe needs).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check example
cmake --build "$build" --target shaped_example -j"$(nproc)" >/dev/null
example="$build/examples/shaped_example"
cc tests/platform/window/xvfb/cursor-probe.c -o "$work/cursor-probe" -lX11 -lXfixes
xvfb_start 800x600

log="$work/out.log"
wait_line() {  # pattern: wait up to 3 s for a line of the example's output
  for _ in $(seq 30); do grep -q -- "$1" "$log" && return 0; sleep 0.1; done
  return 1
}
expect_line() {  # name pattern
  if wait_line "$2"; then pass "$1"; else shot; fail "$1" "no \"$2\" in: $(tail -4 "$log" | tr '\n' '|')"; fi
}
expect_no_line() {  # name pattern: after half a second, the line has not come
  sleep 0.5
  if grep -q -- "$2" "$log"; then shot; fail "$1" "\"$2\" came"; else pass "$1"; fi
}
position() {
  local id
  id="$(find_window "^Tunebox example$")" || return 0
  xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' | head -1
}
activate() { local id; id="$(find_window "$1")" && timeout 3 xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true; }
# Keys go to the window the program holds active, and SDL tells the program
# of a focus change a while after the server made it: before a key, the
# example's own report must say that its main window is the active one.
activate_main() {
  activate "^Tunebox example$"
  for _ in $(seq 30); do
    [ "$(grep "^active " "$log" | tail -1)" = "active 1" ] && return 0
    sleep 0.1
  done
  echo "note [$step]: the example did not report its window active" >&2
}
# The client area of a window (inside any frame): x y width height.
geometry() {
  local id
  id="$(find_window "$1")" || { echo "0 0 0 0"; return 0; }
  window_geometry "$id"
}
click_in() {  # window-regex x y: a click at a client point of that window
  local x y w h
  read -r x y w h < <(geometry "$1")
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

"$example" --write-bmp "$work/demo.bmp"
"$example" "$work/demo.bmp" 100 100 >"$work/out.log" 2>"$work/err.log" &
first=$!
pids+=($first)
step=1
if ! wait_line "^ready 1"; then
  shot; fail "starts shaped" "$(cat "$work/out.log" "$work/err.log")"
  exit 1
fi
pass "starts shaped"
sleep 0.5

# The window at 100,100: holes at client 20..60 (square) and the corners.
step=2; shot
expect_pixel "hole shows the root" 130 130 "0,0,0"
expect_pixel "corner hole shows the root" 104 104 "0,0,0"
expect_pixel "picture shows" 150 105 "192,48,48"
expect_pixel "body shows" 110 240 "48,64,128"

step=3
xdotool mousemove 130 130 click 1
sleep 0.4
if grep -q "^hittest" "$work/out.log"; then shot; fail "click in a hole passes through" "the program saw it"; else pass "click in a hole passes through"; fi

step=4
xdotool mousemove 215 142 click 1
if wait_line "^command 100"; then pass "button click reported"; else shot; fail "button click reported" "no command 100"; fi

step=5
xdotool mousemove 300 190 click 1
if wait_line "^hscroll 3 0 280"; then pass "trackbar pages"; else shot; fail "trackbar pages" "$(grep hscroll "$work/out.log" || true)"; fi

step=6
xdotool mousemove 140 220 mousedown 1
sleep 0.1
for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 10 6; sleep 0.05; done
sleep 0.1
xdotool mouseup 1
sleep 0.4
if [ "$(position)" = "150 130" ]; then pass "caption drag moves the window"; else shot; fail "caption drag moves the window" "position $(position)"; fi
step=7; shot
expect_pixel "hole moved with the window" 180 160 "0,0,0"

# The options dialog opens over the topmost main window; a warning opens over
# it. Every click is a real one, where the dialogs overlap the main window.
step=8
xdotool mousemove 345 172 click 1
if find_window "^Example dialog$" >/dev/null && sleep 0.5; then
  click_in "^Example dialog$" 258 124  # Warn
  if find_window "^Example warning$" >/dev/null && sleep 0.5; then
    click_in "^Example dialog$" 40 124  # the dialog's OK, below the warning: refused
    expect_no_line "dialog under a warning takes no click" "^dialog"
    read -r bx by bw bh < <(geometry "^Example warning$")
    xdotool mousemove $((bx + bw / 2)) $((by + bh - 23)) click 1
    expect_line "warning over the dialog ends with a click on OK" "^warning 1"
  else
    shot; fail "warning opens over the dialog" "no warning window"
  fi
  sleep 0.3
  click_in "^Example dialog$" 40 124
  expect_line "modal dialog over the topmost window ends with a click on OK" "^dialog 1"
else
  shot; fail "modal dialog opens" "no dialog window"
fi

# Always on top: a newer, active window that overlaps stays below until the
# first one leaves the topmost band. Probe: the second window's red top band
# over the first one's body.
step=9
"$example" "$work/demo.bmp" 200 200 normal >"$work/out2.log" 2>&1 &
second=$!
pids+=($second)
normal="^Tunebox example \(normal\)$"
if find_window "$normal" >/dev/null; then
  # The window manager may not hand over the focus; it is the newer window either way.
  activate "$normal"
  sleep 0.5; shot
  expect_pixel "topmost window stays above" 300 205 "48,64,128"
  activate_main
  xdotool key t
  if wait_line "^topmost 0"; then
    activate "$normal"
    id="$(find_window "$normal")" && xdotool windowraise "$id" >/dev/null 2>&1 || true
    sleep 0.5; shot
    expect_pixel "normal band after topmost off" 300 205 "192,48,48"
  else
    shot; fail "topmost off" "$(tail -3 "$work/out.log")"
  fi
else
  shot; fail "second window opens" "$(cat "$work/out2.log")"
fi
kill "$second" 2>/dev/null || true
wait "$second" 2>/dev/null || true

# A new skin: larger, the square hole now at client 180..220, 100..140.
step=10
activate_main
xdotool key s
if wait_line "^reskinned 280 180"; then
  sleep 0.5; shot
  expect_pixel "new hole after a new skin" 350 250 "0,0,0"
  expect_pixel "old hole filled after a new skin" 180 160 "48,64,128"
  expect_pixel "new corner hole" 424 306 "0,0,0"
else
  shot; fail "new skin applied" "$(tail -3 "$work/out.log")"
fi

step=11
activate_main
xdotool key Escape
if wait_line "^end 2"; then pass "Esc ends the window"; else shot; fail "Esc ends the window" "$(tail -3 "$work/out.log")"; fi
stop() {  # pid: a run that a failed step left standing would get the next run's input
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop "$first"

count() { grep -c -- "$1" "$log" || true; }
main_name="^Tunebox example$"

# A second run at 100,100 for what the player's dialogs need: the skinned
# button at the right edge (client 220..240 x 110..135), the modeless
# equalizer, a new skin, wait cursors, the own file dialog, then Esc.
mkdir -p "$work/songs/Sub"
: >"$work/songs/a.kvm"
: >"$work/songs/Sub/d.kvm"
: >"$work/songs/Sub/c.kvm"
: >"$work/songs/Sub/e.kvm"
log="$work/out3.log"
TUNEBOX_FILE_DIALOG=own TUNEBOX_EXAMPLE_FOLDER="$work/songs" \
  "$example" "$work/demo.bmp" 100 100 >"$log" 2>"$work/err3.log" &
run=$!
pids+=($run)
step=12
if wait_line "^ready 1"; then
  sleep 0.5
  xdotool mousemove 330 222
  expect_line "skinned button lights under the pointer" "^hover 1"
  shot; expect_pixel "lit button" 330 222 "240,208,32"
  xdotool mousemove 346 222  # just past the window's right edge
  expect_line "leaving at the window's edge ends the hover" "^hover 0"
  shot; expect_pixel "button dark after the pointer left" 330 222 "32,96,160"

  step=13
  xdotool mousemove 330 222
  sleep 0.2
  lit="$(count "^hover 1")"
  xdotool mousedown 1
  sleep 0.1
  xdotool mousemove 338 222
  sleep 0.05
  xdotool mousemove 352 222
  sleep 0.2
  xdotool mouseup 1
  sleep 0.4
  shot; expect_pixel "press, drag off, release outside leaves it dark" 330 222 "32,96,160"
  expect_no_line "release outside is no click" "^command 103"
  xdotool mousemove 331 222
  sleep 0.3
  if [ "$(count "^hover 1")" -gt "$lit" ]; then pass "the button let the mouse go"; else shot; fail "the button let the mouse go" "no new hover"; fi
  xdotool mousemove 331 300

  # A new skin (hide, resize, show): SDL then reports moves to places the
  # window never went.
  step=14
  xdotool mousemove 140 230 click 1
  activate_main
  xdotool key s
  expect_line "new skin applied" "^reskinned 280 180"
  sleep 0.5
  if [ "$(position)" = "100 100" ]; then pass "window stays where it was put"; else shot; fail "window stays where it was put" "position $(position)"; fi
  xdotool key p
  expect_line "the layer knows where the window is" "^at 100 100$"

  # Nested wait cursors: the inner one ends, the busy cursor stays.
  step=15
  xdotool mousemove 140 230 click 1
  activate_main
  arrow="$("$work/cursor-probe")"
  xdotool key w
  if wait_line "^wait inner ended"; then
    sleep 0.2
    if [ "$("$work/cursor-probe")" != "$arrow" ]; then pass "busy cursor after the inner wait ends"; else shot; fail "busy cursor after the inner wait ends" "the arrow is back"; fi
    xdotool key w
    wait_line "^wait ended" || true
    sleep 0.2
    if [ "$("$work/cursor-probe")" = "$arrow" ]; then pass "arrow after the outer wait ends"; else shot; fail "arrow after the outer wait ends" "$("$work/cursor-probe")"; fi
  else
    shot; fail "wait cursors" "no report"
  fi

  # The own file dialog: a click into the name field, a typed folder, then a name.
  step=16
  activate_main
  xdotool key o
  if find_window "^Open$" >/dev/null && sleep 0.5; then
    read -r _ _ _ oh < <(geometry "^Open$")
    click_in "^Open$" 200 $((oh - 78))
    sleep 0.2
    xdotool type --delay 15 "$work/songs/Sub"
    xdotool key Return
    sleep 0.3
    xdotool type --delay 15 "e"  # not the first row: typed, not picked
    xdotool key Return
    expect_line "typed folder and name open the file" "^open $work/songs/Sub/e.kvm$"
  else
    shot; fail "file dialog opens" "no Open window"
  fi

  # The equalizer over the top of the main window; its slider's left part
  # lies over the topmost main window.
  step=17
  activate_main
  xdotool key e
  if find_window "^Example equalizer$" >/dev/null && sleep 0.5; then
    hits="$(count "^hittest")"
    click_in "^Example equalizer$" 70 52
    expect_line "slider of a modeless dialog over its owner takes the click" "^eq hscroll 3"
    if [ "$(count "^hittest")" = "$hits" ]; then pass "the owner under the slider saw nothing"; else shot; fail "the owner under the slider saw nothing" "the main window took the click"; fi
  else
    shot; fail "modeless dialog opens" "no equalizer window"
  fi

  # The equalizer dragged by its title bar to where the stale moves after the
  # new skin would have put the main window: a click there must reach it.
  step=18
  read -r ex ey _ _ < <(geometry "^Example equalizer$")
  xdotool mousemove $((ex + 40)) $((ey - 10)) mousedown 1
  sleep 0.1
  for _ in $(seq 10); do xdotool mousemove_relative -- 14 23; sleep 0.03; done
  xdotool mouseup 1
  sleep 0.5
  read -r ex ey _ _ < <(geometry "^Example equalizer$")
  scrolls="$(count "^eq hscroll 3")"
  hits="$(count "^hittest")"
  click_in "^Example equalizer$" 70 52
  sleep 0.5
  if [ "$(count "^eq hscroll 3")" -gt "$scrolls" ] && [ "$(count "^hittest")" = "$hits" ]; then
    pass "click into the moved equalizer after a new skin"
  else
    shot; fail "click into the moved equalizer after a new skin" "equalizer at $ex,$ey; $(tail -2 "$log" | tr '\n' '|')"
  fi

  # Esc with two windows open goes to the active one: the main window.
  step=19
  sleep 0.3
  click_in "^Example equalizer$" 100 80
  sleep 0.3
  xdotool mousemove 140 230 click 1
  sleep 0.3
  xdotool key Escape
  expect_line "Esc goes to the active main window" "^end 2"
  if grep -q "^eq closed" "$log"; then shot; fail "Esc leaves the equalizer alone" "it closed"; else pass "Esc leaves the equalizer alone"; fi
else
  shot; fail "second run starts" "$(cat "$log" "$work/err3.log")"
fi
stop "$run"

# The desktop chooser: a stand-in zenity on PATH records its arguments and
# waits; meanwhile our windows take no clicks. It must be attached to ours.
step=20
mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<STANDIN
#!/bin/sh
printf '%s\n' "\$@" >"$work/chooser-args"
while [ ! -e "$work/chooser-go" ]; do sleep 0.05; done
echo "$work/songs/a.kvm"
STANDIN
chmod +x "$work/bin/zenity"
log="$work/out4.log"
PATH="$work/bin:$PATH" TUNEBOX_EXAMPLE_FOLDER="$work/songs" \
  "$example" "$work/demo.bmp" 100 100 >"$log" 2>"$work/err4.log" &
pids+=($!)
if wait_line "^ready 1"; then
  sleep 0.5
  activate_main
  xdotool key o
  for _ in $(seq 30); do [ -s "$work/chooser-args" ] && break; sleep 0.1; done
  xdotool mousemove 215 142 click 1  # Play, while the chooser is open
  expect_no_line "our windows are disabled under the chooser" "^command 100"
  id="$(find_window "$main_name")" || id=none
  if grep -qx -- "--attach=$id" "$work/chooser-args" 2>/dev/null; then pass "chooser attached to our window"; else shot; fail "chooser attached to our window" "window $id, arguments: $(tr '\n' ' ' <"$work/chooser-args" 2>/dev/null)"; fi
  : >"$work/chooser-go"
  expect_line "chooser's answer opens" "^open $work/songs/a.kvm$"
  activate_main
  xdotool key Escape
  wait_line "^end" || true
else
  shot; fail "chooser run starts" "$(cat "$log" "$work/err4.log")"
fi

if [ "$status" -ne 0 ]; then echo "screenshots of the failures: $failures" >&2; fi
exit "$status"
