#!/usr/bin/env bash
# Takes back what scripts/install.sh added for this user, as its manifest in the program
# folder lists it: the bundle's files, the link, the App Paths value (while it still names
# this installation's player), the desktop entry, icons and MIME type, the default
# application for mixes, the folders and desktop caches the install created. The player's
# own working files in the program folder and its cover art in the cache folder go with it;
# the user's settings stay, and so does anything else the user put into the program folder
# (it is named).
# Usage: scripts/uninstall.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/install-paths.sh"
tb_refuse_unlistable_paths uninstall

note() { echo "uninstall: $*"; }

if [ ! -f "$tb_manifest" ]; then
  note "Tunebox is not installed for this user (no $tb_manifest)"
  exit 0
fi
mapfile -t entries <"$tb_manifest"
files=() links=() settings=() defaults=() made=() dirs=()
for entry in "${entries[@]}"; do
  case "$entry" in
    file$'\t'*) files+=("${entry#*$'\t'}") ;;
    link$'\t'*) links+=("${entry#*$'\t'}") ;;
    setting$'\t'*) settings+=("${entry#*$'\t'}") ;;
    default$'\t'*) defaults+=("${entry#*$'\t'}") ;;
    made$'\t'*) made+=("${entry#*$'\t'}") ;;
    dir$'\t'*) dirs+=("${entry#*$'\t'}") ;;
  esac
done

# The App Paths value first, with the installed mixpack, while it is still there; and only
# while it names this installation: another install may own it now.
for s in "${settings[@]}"; do
  hive="${s%%$'\t'*}" player="${s#*$'\t'}"
  [ -x "$tb_lib/mixpack" ] || break
  current="$(TUNEBOX_REGISTRY="$hive" "$tb_lib/mixpack" registry get "$tb_app_paths_key" "" 2>/dev/null || true)"
  if [ "$current" = "$player" ]; then
    TUNEBOX_REGISTRY="$hive" "$tb_lib/mixpack" registry delete "$tb_app_paths_key" ||
      note "cannot remove the App Paths value from $hive"
  fi
done
for d in "${defaults[@]}"; do
  list="${d%%$'\t'*}" line="${d#*$'\t'}"
  [ -f "$list" ] || continue
  grep -vxF "$line" "$list" >"$list.uninstall-$$" || true
  mv -f "$list.uninstall-$$" "$list"
done
for l in "${links[@]}"; do
  link="${l%%$'\t'*}" target="${l#*$'\t'}"
  if [ -L "$link" ] && [ "$(readlink "$link")" = "$target" ]; then rm -f "$link"; fi
done
for f in "${files[@]}"; do rm -f "$f"; done

# The player's working files, which the installation's life made.
if [ -d "$tb_lib" ]; then
  while IFS= read -r -d '' rel; do
    rel="${rel#./}"
    tb_is_working_file "$rel" && rm -f "$tb_lib/$rel"
  done < <(cd "$tb_lib" && find . -type f -print0)
  rm -f "$tb_manifest"
  find "$tb_lib" -depth -mindepth 1 -type d -empty -delete
fi

# The cover art the player wrote for the desktop's media controls: made by the player, named
# after each skin's face, never the user's; the folder goes when nothing else is in it.
# The player's working files live there too (the program folder is read-only to it): the
# song and its conversion, the skin's pictures and a mix's skin package.
if [ -d "$tb_cache" ]; then
  rm -f "$tb_cache"/face-*.png "$tb_cache"/VuruZize.wma "$tb_cache"/VuruZize.wav
  rm -f "$tb_cache"/Skins/VuruZize.kvs "$tb_cache"/Skins/Current/*.bmp
  rmdir "$tb_cache"/Skins/Current "$tb_cache"/Skins "$tb_cache" 2>/dev/null || true
  # An empty cache folder the player brought into being holds nothing of anybody's.
  rmdir "$(dirname "$tb_cache")" 2>/dev/null || true
fi

tb_refresh_databases

# Caches and lists the install brought into being go once they hold nothing of the user's.
is_hive() {
  local s
  for s in "${settings[@]}"; do [ "${s%%$'\t'*}" = "$1" ] && return 0; done
  return 1
}
for f in "${made[@]}"; do
  [ -f "$f" ] || continue
  if is_hive "$f"; then
    # A hive the install made and nothing else wrote to: no settings of the user's in it.
    grep -q '[^[:space:]]' "$f" || rm -f "$f" "$f.lock"
    continue
  fi
  case "$f" in
    */mimeapps.list)
      # Nothing but section headers and blank lines left: it was ours alone.
      grep -qvE '^[[:space:]]*(\[.*\])?[[:space:]]*$' "$f" || rm -f "$f"
      ;;
    *) rm -f "$f" ;;
  esac
done
# Folders the install created, deepest first. The MIME folder holds a database generated from
# its packages: with none of them left it was ours alone.
for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
  d="${dirs[i]}"
  [ -d "$d" ] || continue
  if [ "$d" = "$tb_mime" ] && [ -z "$(ls -A "$d/packages" 2>/dev/null)" ]; then
    rm -rf "$d"
    continue
  fi
  rmdir "$d" 2>/dev/null || true
done

if [ -d "$tb_lib" ]; then
  note "kept what is not the installation's in $tb_lib:"
  (cd "$tb_lib" && find . -mindepth 1 | sed 's|^\./|  |')
elif [ -f "$(tb_hive_path)" ]; then
  note "Tunebox is uninstalled; the settings stay in $(tb_hive_path)"
else
  note "Tunebox is uninstalled"
fi
