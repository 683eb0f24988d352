#!/usr/bin/env bash
# scripts/install.sh and scripts/uninstall.sh for homes with awkward names: a space,
# quotes, a dollar sign install and uninstall cleanly (nothing left in HOME but the
# settings, nothing written beside it); a tab or a line break is refused at once by both,
# with the reason, before anything is touched.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build="${TUNEBOX_BUILD_DIR:-build}"
cmake --build "$build" --target tunebox parcel mixpack tb_bundle_art -j"$(nproc)" >/dev/null
bundle="$(cd "$build/bundle" && pwd)"
repo="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# What is in a folder, one path a line with awkward characters escaped.
listing() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }

run() {  # run HOME SCRIPT...: the script with only HOME of the user's surroundings
  local home="$1"
  shift
  env -i PATH="$PATH" HOME="$home" "$@"
}

i=0
for name in "with space" "quote\"s and 'single'" 'dollar $HOME and $(x)' $'tab\there' $'line\nbreak'; do
  i=$((i + 1))
  case "$name" in *$'\t'* | *$'\n'*) odd=1 ;; *) odd=0 ;; esac
  parent="$work/$i"
  home="$parent/$name"
  mkdir -p "$home"
  printf 'mine\n' >"$parent/beside"
  before="$(listing "$parent")"
  label="$(printf '%q' "$name")"
  rc=0
  run "$home" bash "$repo/scripts/install.sh" "$bundle" >"$work/install.out" 2>&1 || rc=$?
  if ((odd)); then
    ((rc != 0)) || fail "$label: install went ahead"
    grep -q "tab or a line break" "$work/install.out" || fail "$label: install said: $(cat "$work/install.out")"
    [ "$(listing "$parent")" = "$before" ] || fail "$label: install changed: $(listing "$parent")"
    rc=0
    run "$home" bash "$repo/scripts/uninstall.sh" >"$work/uninstall.out" 2>&1 || rc=$?
    ((rc != 0)) || fail "$label: uninstall went ahead"
    grep -q "tab or a line break" "$work/uninstall.out" || fail "$label: uninstall said: $(cat "$work/uninstall.out")"
    [ "$(listing "$parent")" = "$before" ] || fail "$label: uninstall changed: $(listing "$parent")"
    continue
  fi
  ((rc == 0)) || { fail "$label: install failed: $(cat "$work/install.out")"; continue; }
  [ -x "$home/.local/lib/tunebox/tunebox" ] || fail "$label: no installed player"
  [ -L "$home/.local/bin/tunebox" ] || fail "$label: no link to the player"
  [ -f "$home/.local/lib/tunebox/.install-manifest" ] || fail "$label: no manifest"
  rc=0
  run "$home" bash "$repo/scripts/uninstall.sh" >"$work/uninstall.out" 2>&1 || rc=$?
  ((rc == 0)) || fail "$label: uninstall failed: $(cat "$work/uninstall.out")"
  # The user's settings stay (the App Paths value taken out of them); nothing else.
  left="$(listing "$home" | grep -v '^\.config$\|^\.config/tunebox\|^\.config/mimeapps.list$' || true)"
  [ -z "$left" ] || fail "$label: left in HOME: $left"
  rm -rf "$home"
  mkdir -p "$home"
  [ "$(listing "$parent")" = "$before" ] || fail "$label: changed beside HOME: $(listing "$parent")"
  [ "$(cat "$parent/beside")" = mine ] || fail "$label: a file beside HOME was written"
done
((failed == 0)) || exit 1
echo "install and uninstall with awkward homes: all cases pass"
