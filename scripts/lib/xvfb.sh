# Shared by the real-window test scripts: a private Xvfb display with openbox,
# screenshots, pixel checks and window lookups. Source it, then call
# xvfb_start WIDTHxHEIGHT. Failing checks keep their screenshot in $failures.
# Expects: $work (a scratch folder) and $failures (where failed shots go).

pids=()
status=0
step=0

xvfb_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

xvfb_start() {  # SIZE: starts Xvfb (black root, so holes show black) and openbox
  # Xvfb picks a free display number itself and writes it to the pipe, so two
  # scripts started at once never race for the same number.
  local fifo="$work/xvfb.displayfd" number=""
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -br -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 10 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number"
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb does not answer on $DISPLAY" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}

shot() { import -window root "$work/shot.png"; }
fail() {
  status=1
  mkdir -p "$failures"
  cp "$work/shot.png" "$failures/$step-${1// /-}.png" 2>/dev/null || true
  echo "FAIL [$step] $1: $2" >&2
}
pass() { echo "ok   [$step] $1"; }
pixel() {  # X Y -> r,g,b of the last screenshot
  convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}
expect_pixel() {  # NAME X Y r,g,b: new screenshots for up to 2 s until it matches
  local got
  for _ in $(seq 10); do
    shot
    got="$(pixel "$2" "$3")"
    [ "$got" = "$4" ] && { pass "$1"; return 0; }
    sleep 0.2
  done
  fail "$1" "pixel $2,$3 is $got, want $4"
}
# xdotool's search can trip over a window that goes away while it walks the
# tree (BadWindow); look again until it answers.
find_window() {  # REGEX -> window id, waiting up to 5 s
  local id
  for _ in $(seq 50); do
    id="$(xdotool search --onlyvisible --limit 1 --name "$1" 2>/dev/null | head -1)" || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
window_position() {  # ID -> "X Y"
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' | head -1
}

# The player's surroundings for a test: a private settings hive and instance
# lock folder in $work, no sound device.
player_environment() {
  export TUNEBOX_REGISTRY="$work/registry.ini"
  export XDG_RUNTIME_DIR="$work"
  export SDL_AUDIODRIVER=dummy
}

# A private skins folder ($work/Skins, with BUNDLE's Marzet) named in the hive:
# the skin's working files go there, not into the bundle.
private_skins() {  # BUNDLE
  mkdir -p "$work/Skins"
  cp "$1/Skins/Marzet.kvs" "$work/Skins/"
  printf '[HKEY_LOCAL_MACHINE\\Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop Player\\1.0\\Desktop Player\\Locations]\nSkins=%s\n' \
    "$work/Skins" >"$TUNEBOX_REGISTRY"
}
