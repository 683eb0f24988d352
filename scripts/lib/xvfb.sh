# Shared by the real-window test scripts and benchmarks: a private Xvfb display
# with openbox, screenshots, pixel checks, window lookups and the player's
# surroundings (private hive, lock folder, copy of the bundle). Source it, set
# `trap xvfb_cleanup EXIT`, then call xvfb_start WIDTHxHEIGHT; a check of
# scripts/ci.d calls xvfb_check NAME [SIZE], which does both.
# Expects: $work (a scratch folder) and $failures (where a failing run keeps
# its evidence). A failing check keeps its screenshot there at once; a run
# that fails or exits non-zero keeps the logs of the work folder (the
# program's stdout and stderr, Xvfb's and openbox's) in $failures/logs/.
# TUNEBOX_KEEP_WORK=1 keeps the work folder itself and says where it is.

pids=()
status=0
step=0

xvfb_cleanup() {
  local code=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$code" -ne 0 ] || [ "$status" -ne 0 ]; then keep_logs; fi
  if [ "${TUNEBOX_KEEP_WORK:-}" = 1 ]; then
    echo "work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
}

# The logs of the work folder (top level only: *.log, *.err, *.out) into $failures/logs/.
keep_logs() {
  local file kept=0
  for file in "$work"/*.log "$work"/*.err "$work"/*.out; do
    [ -f "$file" ] || continue
    mkdir -p "$failures/logs"
    cp "$file" "$failures/logs/"
    kept=1
  done
  ((kept)) && echo "logs of the failed run: $failures/logs" >&2
  return 0
}

# The opening of a real-window check of scripts/ci.d: $build (TUNEBOX_BUILD_DIR,
# else build), $bundle in it, $failures (<build>/xvfb-failures/NAME, emptied), a
# new $work, the clean-up at exit; with SIZE, the display too (xvfb_start).
xvfb_check() {  # NAME [SIZE]
  build="${TUNEBOX_BUILD_DIR:-build}"
  bundle="$build/bundle"
  failures="$(cd "$build" && pwd)/xvfb-failures/$1"
  work="$(mktemp -d)"
  rm -rf "$failures"
  trap xvfb_cleanup EXIT
  [ -z "${2:-}" ] || xvfb_start "$2"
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

# A screenshot that could not be taken leaves none, so no check reads an old one.
shot() { import -window root "$work/shot.png" || rm -f "$work/shot.png"; }
fail() {
  status=1
  mkdir -p "$failures"
  cp "$work/shot.png" "$failures/$step-${1// /-}.png" 2>/dev/null || true
  echo "FAIL [$step] $1: $2 (evidence in $failures)" >&2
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
  search_window --name "$1"
}
search_window() {  # OPTION VALUE (--name REGEX, --pid PID) -> window id, waiting up to 5 s
  local id
  for _ in $(seq 50); do
    id="$(xdotool search --onlyvisible --limit 1 "$1" "$2" 2>/dev/null | head -1)" || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
window_position() {  # ID -> "X Y"
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' | head -1
}
window_geometry() {  # ID -> "X Y W H" of its client area (inside any frame)
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The player's surroundings for a test: a private settings hive, instance
# lock folder, cache (the working files) and data folder (the user's skins)
# in $work, no sound device.
player_environment() {
  export TUNEBOX_REGISTRY="$work/registry.ini"
  export XDG_RUNTIME_DIR="$work"
  export XDG_CACHE_HOME="$work/cache"
  export XDG_DATA_HOME="$work/data"
  export SDL_AUDIODRIVER=dummy
}

# A private copy of the bundle, for a run that checks that nothing is written
# into the program folder or that changes what the folder holds.
copy_bundle() {  # BUNDLE [DEST]: DEST defaults to $work/bundle
  local dest="${2:-$work/bundle}"
  [ -d "$1" ] || { echo "no bundle at $1 (build it first)" >&2; return 1; }
  rm -rf "$dest"
  cp -a "$1" "$dest"
}

# Names FOLDER as the player's skins folder in the hive.
hive_skins() {  # FOLDER
  printf '[HKEY_LOCAL_MACHINE\\Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop Player\\1.0\\Desktop Player\\Locations]\nSkins=%s\n' \
    "$1" >"$TUNEBOX_REGISTRY"
}

# A private skins folder ($work/Skins, with BUNDLE's Marzet) named in the hive:
# no skin the user has installed takes part.
private_skins() {  # BUNDLE
  mkdir -p "$work/Skins"
  cp "$1/Skins/Marzet.kvs" "$work/Skins/"
  hive_skins "$work/Skins"
}

# The idle player window: started with --choose (the menu's way) the player
# shows its open dialog; Escape on it leaves the idle window with OPEN enabled.
# (A command line that names no file is said in a message box.)
cancel_open_dialog() {  # waits up to 5 s for the dialog, then closes it
  local id
  id="$(find_window "^Open$")" || return 1
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key Escape
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Open$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
