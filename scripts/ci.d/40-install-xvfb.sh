#!/usr/bin/env bash
# The self-extracting mix and the desktop installation, for real, under Xvfb:
#  1. with no player installed, a self-extracting demo mix shows the launcher's dialog, a
#     real X window; its Close button, Esc and the close box each end it with exit code 0;
#  2. scripts/install.sh into a temporary HOME (twice): the MIME type of mixes by name and
#     by content, Tunebox as its default, xdg-open starts the installed player on a mix, and
#     the self-extracting mix starts it on music.kvm in its own folder;
#  3. scripts/uninstall.sh leaves HOME as it was, the user's settings included.
# Where the bundle has no player yet, the installed copy gets a stand-in that records its
# arguments and folder; a real player is watched through /proc and stopped.
# A failing check keeps its screenshot in <build>/xvfb-failures/install/, a
# failed run its logs there too (scripts/lib/xvfb.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
xvfb_check install
cmake --build "$build" --target parcel mixpack tb_bundle_art -j"$(nproc)" >/dev/null
bundle="$(cd "$bundle" && pwd)"
xvfb_start 800x600
export SDL_AUDIODRIVER=dummy  # the real player, when it runs here, plays into no sound server

# A HOME of the test's own, the desktop's defaults for everything else.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME TUNEBOX_REGISTRY WAYLAND_DISPLAY
export LC_ALL=C
# The player's instance lock lives here: a folder of the test's own, so a player
# running elsewhere on the machine cannot hold it.
export XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

check() {  # check NAME GOT WANT
  if [ "$2" = "$3" ]; then pass "$1"; else shot; fail "$1" "got \"$2\", want \"$3\""; fi
}

title="Vadid Lumora Music File"
# The dialog's client window: "id x y w h", waiting up to 5 s. xwininfo, because xdotool's
# search misses the box's window once openbox has framed it.
dialog() {
  local line
  for _ in $(seq 50); do
    line="$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | head -1)" || true
    if [ -n "$line" ]; then
      local id geometry
      id="$(awk '{print $1}' <<<"$line")"
      geometry="$(xwininfo -id "$id" 2>/dev/null)" || { sleep 0.1; continue; }
      echo "$id $(awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' <<<"$geometry")"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# Waits up to 5 s for a process to end; its exit code, or "running".
ended() {
  for _ in $(seq 50); do
    if ! kill -0 "$1" 2>/dev/null; then
      local code=0
      wait "$1" || code=$?
      echo "$code"
      return 0
    fi
    sleep 0.1
  done
  echo running
}

sfx="$work/demo-to-mail"
"$bundle/mixpack" sfx "$bundle/Mixes/demo.kvm" "$sfx" >/dev/null

# --- 1. no player: the dialog, and its three ways out
for way in close-button escape close-box; do
  step=$((step + 1))
  run="$work/run-$way"
  mkdir -p "$run"
  (cd "$run" && exec "$sfx") >"$work/parcel.log" 2>&1 &
  parcel=$!
  if ! box="$(dialog)"; then
    shot; fail "dialog shown ($way)" "no window titled \"$title\": $(cat "$work/parcel.log")"
    kill "$parcel" 2>/dev/null || true
    continue
  fi
  read -r id x y w h <<<"$box"
  pass "dialog shown ($way), ${w}x${h} at $x,$y"
  sleep 0.3
  shot
  # The dialog's colours: a light grey face (192,192,192) around black text.
  face="$(convert "$work/shot.png" -format "%[pixel:p{$((x + 3)),$((y + 3))}]" info:)"
  check "the dialog's face" "$face" "srgb(192,192,192)"
  case "$way" in
    close-button)
      # The button is found by its frame's colour (64,64,64) inside the dialog.
      frame="$(convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage -fill black \
        +opaque "rgb(64,64,64)" -fill white -opaque "rgb(64,64,64)" -trim \
        -format '%w %h %X %Y' info: 2>/dev/null)" || frame=""
      read -r bw bh bx by <<<"$frame"
      if [ -z "${bw:-}" ] || [ "$bw" -gt $((w / 2)) ] || [ "$bh" -gt $((h / 2)) ]; then
        fail "Close button found" "no button frame in the dialog ($frame)"
        xdotool key --window "$id" Escape
      else
        pass "Close button found, ${bw}x${bh} at +${bx#+}+${by#+}"
        xdotool mousemove $((x + ${bx#+} + bw / 2)) $((y + ${by#+} + bh / 2)) click 1
      fi
      ;;
    escape)
      xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
      xdotool key Escape
      ;;
    close-box)
      # The window manager's close: openbox asks the window to close (WM_DELETE_WINDOW).
      xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
      xdotool key alt+F4
      ;;
  esac
  check "the $way ends it with exit code 0" "$(ended "$parcel")" 0
  check "nothing written without a player ($way)" "$(ls -A "$run")" ""
  grep -q "has not been detected on your computer" "$work/parcel.log" ||
    fail "says why on stderr" "$(cat "$work/parcel.log")"
done

# --- 2. the installation
step=$((step + 1))
# The user's own settings, which must survive it all.
"$bundle/mixpack" registry set 'HKEY_LOCAL_MACHINE\Software\Lumora Interactive\Vadid Lumora Tonefold Desktop Player\1.0\Settings' Skin Marzet
snapshot() { (cd "$HOME" && find . -mindepth 1 -printf '%P %y %s\n' | sort; cat .config/tunebox/registry.ini); }
snapshot >"$work/before.txt"

install_bundle="$bundle"
installed="$HOME/.local/lib/tunebox/tunebox"
starts="$work/player-starts.log"
if [ ! -x "$bundle/tunebox" ]; then
  # No player built yet: a copy of the bundle with a stand-in that records how it started.
  install_bundle="$work/bundle"
  copy_bundle "$bundle" "$install_bundle"
  cat >"$install_bundle/tunebox" <<EOF
#!/bin/sh
{ pwd; printf '%s\n' "\$0" "\$@"; } > "$starts.part" && mv "$starts.part" "$starts"
EOF
  chmod 755 "$install_bundle/tunebox"
fi
# "FOLDER ARG0 ARG1 ..." of the installed player's next start, waiting up to 10 s.
player_start() {
  for _ in $(seq 100); do
    if [ -f "$starts" ]; then
      tr '\n' ' ' <"$starts" | sed 's/ $//'
      rm -f "$starts"
      return 0
    fi
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/exe" 2>/dev/null)" = "$installed" ] || continue
      echo "$(readlink "$p/cwd") $(tr '\0' ' ' <"$p/cmdline" | sed 's/ $//')"
      kill "${p#/proc/}" 2>/dev/null || true
      return 0
    done
    sleep 0.1
  done
  echo "not started"
}

scripts/install.sh "$install_bundle" >"$work/install.log" 2>&1 || fail "install" "$(cat "$work/install.log")"
cp "$HOME/.local/lib/tunebox/.install-manifest" "$work/manifest-1"
snapshot >"$work/installed-1.txt"
scripts/install.sh "$install_bundle" >"$work/install.log" 2>&1 || fail "install again" "$(cat "$work/install.log")"
snapshot >"$work/installed-2.txt"
if cmp -s "$work/installed-1.txt" "$work/installed-2.txt" &&
  cmp -s "$work/manifest-1" "$HOME/.local/lib/tunebox/.install-manifest"; then
  pass "installing twice changes nothing"
else
  fail "installing twice changes nothing" "$(diff "$work/installed-1.txt" "$work/installed-2.txt" | head)"
fi

step=$((step + 1))
mkdir -p "$work/mixes"
cp "$bundle/Mixes/demo.kvm" "$work/mixes/demo.kvm"
cp "$bundle/Mixes/demo.kvm" "$work/mixes/attachment.bin"
check "a .kvm is a mix" "$(xdg-mime query filetype "$work/mixes/demo.kvm")" application/x-tunebox-mix
# The player plays only what is named as a mix (and says so of anything else), so
# the desktop must not take a file for a mix by its first bytes.
attachment_type="$(xdg-mime query filetype "$work/mixes/attachment.bin")"
[ "$attachment_type" != application/x-tunebox-mix ] && pass "a mix by its first bytes alone is no mix" ||
  fail "a mix by its first bytes alone is no mix" "$attachment_type"
check "Tunebox opens mixes" "$(xdg-mime query default application/x-tunebox-mix)" tunebox.desktop
# Without a desktop, xdg-open runs the program in the foreground until it
# ends: in the background, so the player can be seen while it runs.
xdg-open "$work/mixes/demo.kvm" >"$work/xdg-open.log" 2>&1 &
xdg_open_pid=$!
started="$(player_start)"
wait "$xdg_open_pid" 2>/dev/null || true
check "xdg-open starts the installed player on the mix" "$started" \
  "$PWD $installed --choose $work/mixes/demo.kvm"

step=$((step + 1))
mkdir -p "$work/run-installed"
(cd "$work/run-installed" && "$sfx") >"$work/parcel.log" 2>&1 || true
check "the self-extracting mix starts the installed player" "$(player_start)" \
  "$work/run-installed $installed music.kvm"
if cmp -s "$work/run-installed/music.kvm" "$bundle/Mixes/demo.kvm"; then
  pass "music.kvm is the demo mix"
else
  fail "music.kvm is the demo mix" "$(ls -l "$work/run-installed")"
fi

# --- 3. uninstalling
step=$((step + 1))
# Cover art as the player writes it for the media controls: the uninstall takes it too.
had_cache=no
[ -d "$HOME/.cache" ] && had_cache=yes
mkdir -p "$HOME/.cache/tunebox"
convert -size 4x4 xc:red "$HOME/.cache/tunebox/face-0123456789abcdef.png"
scripts/uninstall.sh >"$work/uninstall.log" 2>&1 || fail "uninstall" "$(cat "$work/uninstall.log")"
# ~/.cache itself is the desktop's, not the installation's; this test made it.
[ "$had_cache" = yes ] || rmdir "$HOME/.cache" 2>/dev/null || true
snapshot >"$work/after.txt"
if cmp -s "$work/before.txt" "$work/after.txt"; then
  pass "uninstalling leaves HOME as it was, settings kept"
else
  fail "uninstalling leaves HOME as it was" "$(diff "$work/before.txt" "$work/after.txt" | head -20)"
fi
(cd "$work/run-installed" && DISPLAY= "$sfx") >"$work/parcel.log" 2>&1 || true
grep -q "has not been detected" "$work/parcel.log" && pass "the player is gone for the launcher" ||
  fail "the player is gone for the launcher" "$(cat "$work/parcel.log")"

[ "$status" -eq 0 ] || echo "screenshots of the failures: $failures" >&2
exit "$status"
