#!/usr/bin/env bash
# Real-window tests: the shaped example under Xvfb with a small window
# manager, driven by xdotool, checked on screenshots taken with ImageMagick.
# A failing check keeps its screenshot in <build>/xvfb-failures/.
# Installs nothing: scripts/setup.sh brings xvfb, xdotool, imagemagick, openbox.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build="${TUNEBOX_BUILD_DIR:-build}"
cmake --build "$build" --target shaped_example -j"$(nproc)" >/dev/null
example="$build/examples/shaped_example"
failures="$build/xvfb-failures"
work="$(mktemp -d)"
rm -rf "$failures"

# A display number nobody uses.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -br: a black root window, so holes in the shape show as black.
Xvfb "$display" -screen 0 800x600x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

status=0
step=0
shot() { import -window root "$work/shot.png"; }
fail() {
  status=1
  mkdir -p "$failures"
  cp "$work/shot.png" "$failures/$step-$1.png" 2>/dev/null || true
  echo "FAIL [$step] $1: $2" >&2
}
pass() { echo "ok   [$step] $1"; }
pixel() {  # pixel X Y -> r,g,b
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}
expect_pixel() {  # name X Y r,g,b: takes new screenshots for up to 2 s until it matches
  local got
  for _ in $(seq 10); do
    got="$(pixel "$2" "$3")"
    [ "$got" = "$4" ] && { pass "$1"; return 0; }
    sleep 0.2
    shot
  done
  fail "$1" "pixel $2,$3 is $got, want $4"
}
wait_line() {  # pattern: wait up to 3 s for a line of the example's output
  for _ in $(seq 30); do grep -q -- "$1" "$work/out.log" && return 0; sleep 0.1; done
  return 1
}
# xdotool's search can trip over a window that goes away while it walks the
# tree (BadWindow); look again until it answers.
find_window() {  # regex -> window id, waiting up to 3 s
  local id
  for _ in $(seq 30); do
    id="$(xdotool search --limit 1 --name "$1" 2>/dev/null | head -1)" || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
position() {
  local id
  id="$(find_window "^Tunebox example$")" || return 0
  xdotool getwindowgeometry "$id" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' | head -1
}
activate() { local id; id="$(find_window "$1")" && xdotool windowactivate "$id" >/dev/null 2>&1 || true; }

"$example" --write-bmp "$work/demo.bmp"
"$example" "$work/demo.bmp" 100 100 >"$work/out.log" 2>"$work/err.log" &
pids+=($!)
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

step=8
xdotool mousemove 345 172 click 1
if find_window "^Example dialog$" >/dev/null && sleep 0.5; then
  xdotool key Return
  if wait_line "^dialog 1"; then pass "modal dialog ends with OK"; else shot; fail "modal dialog ends with OK" "no result"; fi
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
  activate "^Tunebox example$"
  sleep 0.2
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
activate "^Tunebox example$"
sleep 0.2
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
activate "^Tunebox example$"
sleep 0.2
xdotool key Escape
if wait_line "^end 2"; then pass "Esc ends the window"; else shot; fail "Esc ends the window" "$(tail -3 "$work/out.log")"; fi

if [ "$status" -ne 0 ]; then echo "screenshots of the failures: $failures" >&2; fi
exit "$status"
