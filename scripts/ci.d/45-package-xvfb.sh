#!/usr/bin/env bash
# The Debian package, installed for real (CI runs as root; elsewhere the step is skipped):
#  1. scripts/package.sh makes the .deb; lintian finds no error, desktop-file-validate and
#     appstreamcli validate pass; dpkg -i installs it;
#  2. the menu entry's command and xdg-open on a mix each start /usr/bin/tunebox, run as the
#     user "nobody" with a scratch HOME: the player's window shows and the mix's song is
#     converted into that HOME's cache;
#  3. nothing of the package changed (dpkg --verify) and nothing was written under
#     /usr/lib/tunebox; dpkg -r removes it all.
# A failing check keeps its screenshot in <build>/xvfb-failures/package/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
if [ "$(id -u)" != 0 ]; then echo "package: not root, skipped"; exit 0; fi
if dpkg-query -W -f='${Status}' tunebox 2>/dev/null | grep -q "ok installed"; then
  echo "package: a tunebox package is installed on this machine already, skipped"; exit 0
fi
build="${TUNEBOX_BUILD_DIR:-build}"
failures="$(cd "$build" && pwd)/xvfb-failures/package"
work="$(mktemp -d)"
chmod 755 "$work"
rm -rf "$failures"
deb="$(scripts/package.sh "$build/bundle" "$work")"
# shellcheck source=../lib/xvfb.sh
. scripts/lib/xvfb.sh
removed=no
remove_package() { [ "$removed" = yes ] || dpkg -r tunebox >/dev/null 2>&1 || true; }
trap 'remove_package; xvfb_cleanup' EXIT
xvfb_start 800x600

step=0
lint="$(lintian "$deb" 2>&1 | grep '^E:' || true)"
[ -z "$lint" ] && pass "lintian: no errors" || fail "lintian: no errors" "$lint"
contents="$work/contents"
dpkg-deb -x "$deb" "$contents"
# The player loads its decoder module from beside itself for songs that are not plain WAV files.
[ -x "$contents/usr/lib/tunebox/tunebox-ffmpeg.so" ] && pass "the decoder module is packaged" ||
  fail "the decoder module is packaged" "no usr/lib/tunebox/tunebox-ffmpeg.so"
desktop-file-validate "$contents/usr/share/applications/tunebox.desktop" >"$work/validate.log" 2>&1 &&
  pass "desktop-file-validate" || fail "desktop-file-validate" "$(cat "$work/validate.log")"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml >"$work/validate.log" 2>&1 &&
  pass "appstreamcli validate" || fail "appstreamcli validate" "$(cat "$work/validate.log")"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 && pass "dpkg -i installs it" ||
  { fail "dpkg -i installs it" "$(cat "$work/dpkg.log")"; exit 1; }
touch "$work/installed"

# A user of its own, with nothing but a scratch HOME.
home="$work/home"
mkdir -p "$home" "$work/run"
chown nobody "$home" "$work/run"
chmod 700 "$work/run"
as_user() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" \
    SDL_AUDIODRIVER=dummy LC_ALL=C "$@"
}
cp /usr/lib/tunebox/Mixes/demo.kvm "$work/demo.kvm"
chmod 644 "$work/demo.kvm"

plays() {  # NAME COMMAND...: the window shows and the song converts, then the player ends
  local name="$1"
  shift
  rm -rf "$home/.cache"
  as_user "$@" >"$work/out.log" 2>"$work/err.log" &
  local pid=$!
  pids+=("$pid")
  if find_window "^Vadid Lumora Tuneboxer" >/dev/null; then
    pass "$name: the window shows"
  else
    shot
    fail "$name: the window shows" "$(cat "$work/err.log")"
  fi
  for _ in $(seq 150); do
    [ -e "$home/.cache/tunebox/VuruZize.wav" ] && [ ! -e "$home/.cache/tunebox/VuruZize.wma" ] && break
    sleep 0.1
  done
  if [ -e "$home/.cache/tunebox/VuruZize.wav" ]; then
    pass "$name: the song converts into the user's cache"
  else
    shot
    fail "$name: the song converts into the user's cache" "$(cat "$work/err.log")"
  fi
  pkill -TERM -u nobody -x tunebox 2>/dev/null || true
  for _ in $(seq 50); do pgrep -u nobody -x tunebox >/dev/null || break; sleep 0.1; done
  wait "$pid" 2>/dev/null || true
}

step=1
# The menu entry's command, as a desktop runs it (its Exec line, %f the mix).
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/tunebox.desktop)"
read -r -a argv <<<"${exec_line//%f/$work/demo.kvm}"
plays "the menu entry" "${argv[@]}"
step=2
plays "xdg-open" xdg-open "$work/demo.kvm"

step=3
verify="$(dpkg --verify tunebox 2>&1 || true)"
[ -z "$verify" ] && pass "the package's files are as installed" ||
  fail "the package's files are as installed" "$verify"
written="$(find /usr/lib/tunebox -newer "$work/installed" | tr '\n' ' ')"
[ -z "$written" ] && pass "nothing was written under /usr/lib/tunebox" ||
  fail "nothing was written under /usr/lib/tunebox" "$written"
dpkg -r tunebox >"$work/dpkg.log" 2>&1 && removed=yes
left="$( { ls -d /usr/lib/tunebox /usr/bin/tunebox /usr/bin/mixpack /usr/share/applications/tunebox.desktop 2>/dev/null || true; } | tr "\n" " ")"
[ "$removed" = yes ] && [ -z "$left" ] && pass "dpkg -r removes it" ||
  fail "dpkg -r removes it" "$left $(cat "$work/dpkg.log")"
exit "$status"
