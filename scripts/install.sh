#!/usr/bin/env bash
# Installs Tunebox for the current user; no root needed, nothing outside $HOME:
#   ~/.local/lib/tunebox/        the bundle: the program folder, writable, since the player
#                                writes its working files there
#   ~/.local/bin/tunebox         a link to the player
#   the App Paths value          in the settings hive, where self-extracting mixes (parcel)
#                                look for the player; written by the bundle's own mixpack
#   a desktop entry, the icon (hicolor theme, several sizes), the MIME type of mixes
#   (named *.kvm; both from data/) with Tunebox as its default application,
#   and the desktop's databases refreshed where their tools are installed.
# Running it again is harmless. scripts/uninstall.sh takes back exactly what it added (the
# install manifest in the program folder lists it) and leaves the user's settings.
#
# Usage: scripts/install.sh [BUNDLE]   BUNDLE defaults to build/bundle, built first when it
#                                      has no player yet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/install-paths.sh"
tb_refuse_unlistable_paths install

die() { echo "install: $*" >&2; exit 1; }
note() { echo "install: $*"; }

bundle="${1:-}"
if [ -z "$bundle" ]; then
  bundle="$here/build/bundle"
  [ -x "$bundle/tunebox" ] || "$here/scripts/setup.sh" "$here/build"
fi
[ -d "$bundle" ] || die "$bundle: no such folder"
bundle="$(cd "$bundle" && pwd)"
for part in tunebox tunebox-ffmpeg.so mixpack parcel; do
  [ -x "$bundle/$part" ] || die "$bundle has no $part: build the bundle first (scripts/setup.sh)"
done
[ "$bundle" != "$tb_lib" ] || die "$bundle is the installed copy itself"

# The manifest lists what this install and every earlier one added (an earlier one's folders
# are still ours). It is written on the way out, also when the install stops half way, so
# scripts/uninstall.sh can always take everything back.
new_manifest="$(mktemp)"
write_manifest() {
  if [ -d "$tb_lib" ]; then
    { [ ! -f "$tb_manifest" ] || cat "$tb_manifest"; cat "$new_manifest"; } |
      awk '!seen[$0]++' >"$tb_manifest.install-$$"
    chmod 644 "$tb_manifest.install-$$"
    mv -f "$tb_manifest.install-$$" "$tb_manifest"
  fi
  rm -f "$new_manifest"
}
trap write_manifest EXIT
record() { printf '%s\n' "$(IFS=$'\t'; echo "$*")" >>"$new_manifest"; }

# mkdir -p that lists each folder it creates.
make_dir() {
  local d="$1" missing=()
  while [ ! -d "$d" ]; do missing+=("$d"); d="$(dirname "$d")"; done
  for ((i = ${#missing[@]} - 1; i >= 0; i--)); do
    mkdir "${missing[i]}"
    record dir "${missing[i]}"
  done
}
# A generated file (a desktop database's cache) that was not there before the first install
# is ours to remove.
note_generated_before() {
  if grep -qxF "made	$1" "$tb_manifest" 2>/dev/null || [ ! -e "$1" ]; then record made "$1"; fi
}
# Copies a file into place by rename, so a running copy of the old one is not disturbed.
put() {  # put SOURCE TARGET MODE
  make_dir "$(dirname "$2")"
  cp "$1" "$2.install-$$"
  chmod "$3" "$2.install-$$"
  mv -f "$2.install-$$" "$2"
  record file "$2"
}
write_text() {  # write_text TARGET (text on stdin)
  make_dir "$(dirname "$1")"
  cat >"$1.install-$$"
  chmod 644 "$1.install-$$"
  mv -f "$1.install-$$" "$1"
  record file "$1"
}

# --- the bundle, into the program folder
make_dir "$tb_lib"
while IFS= read -r -d '' rel; do
  rel="${rel#./}"
  tb_is_working_file "$rel" && continue
  mode=644
  [ -x "$bundle/$rel" ] && mode=755
  put "$bundle/$rel" "$tb_lib/$rel" "$mode"
done < <(cd "$bundle" && find . -type f -print0 | sort -z)

# --- ~/.local/bin/tunebox
make_dir "$tb_bin"
link="$tb_bin/tunebox"
if [ -L "$link" ] && [ "$(readlink "$link")" = "$tb_lib/tunebox" ]; then
  :
elif [ -e "$link" ] || [ -L "$link" ]; then
  die "$link exists and is not this installation's link: move it away first"
else
  ln -s "$tb_lib/tunebox" "$link"
fi
record link "$link" "$tb_lib/tunebox"

# --- the App Paths value, in the hive the player and the launcher read
hive_file="$(tb_hive_path)"
make_dir "$(dirname "$hive_file")"
note_generated_before "$hive_file"
note_generated_before "$hive_file.lock"
registered="$("$tb_lib/mixpack" registry get "$tb_app_paths_key" "" 2>/dev/null || true)"
if [ -n "$registered" ] && [ "$registered" != "$tb_lib/tunebox" ]; then
  note "the player was registered at $registered; it is $tb_lib/tunebox now"
fi
"$tb_lib/mixpack" registry set "$tb_app_paths_key" "" "$tb_lib/tunebox" ||
  die "cannot write the App Paths value into the settings hive"
record setting "$hive_file" "$tb_lib/tunebox"

# --- icons: the program's own picture (pure green is outside it) at the theme's sizes
icon="$bundle/res/icon.bmp"
if command -v convert >/dev/null && [ -f "$icon" ]; then
  for size in $tb_icon_sizes; do
    # Pixel art: whole multiples up keep their pixels, sizes down are filtered.
    filter=Lanczos
    [ "$size" -gt 64 ] && filter=Point
    for kind in apps mimetypes; do
      name=tunebox
      [ "$kind" = mimetypes ] && name="${tb_mime_type/\//-}"
      target="$tb_icons/${size}x${size}/$kind/$name.png"
      make_dir "$(dirname "$target")"
      convert "$icon" -transparent '#00FF00' -filter "$filter" -resize "${size}x${size}" \
        "PNG32:$target.install-$$"
      mv -f "$target.install-$$" "$target"
      record file "$target"
    done
  done
else
  note "no ImageMagick (convert): the menu entry and mixes show the desktop's default icons"
fi

# --- the MIME type of mixes and the desktop entry, from the files every installer shares
write_text "$tb_mime_xml" <"$here/data/tunebox-mime.xml"

entry="$(cat "$here/data/tunebox.desktop.in")"
entry="${entry//@EXEC@/"$(tb_desktop_exec_quote "$tb_lib/tunebox")"}"
entry="${entry//@TRYEXEC@/"$(tb_desktop_string "$tb_lib/tunebox")"}"
printf '%s\n' "$entry" | write_text "$tb_desktop_file"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tb_desktop_file" || die "the desktop entry does not validate"
fi

# --- the desktop's databases, where their tools are installed
note_generated_before "$tb_apps/mimeinfo.cache"
note_generated_before "$tb_icons/icon-theme.cache"
tb_refresh_databases

# --- Tunebox opens mixes
assoc="$(tb_mimeapps_list)"
assoc_existed=yes
if grep -qxF "made	$assoc" "$tb_manifest" 2>/dev/null || [ ! -e "$assoc" ]; then assoc_existed=no; fi
if command -v xdg-mime >/dev/null; then
  make_dir "$(dirname "$assoc")"
  xdg-mime default "$(basename "$tb_desktop_file")" "$tb_mime_type"
else
  note "no xdg-mime (xdg-utils): Tunebox is not made the default application for mixes"
fi
[ "$assoc_existed" = no ] && record made "$assoc"
record default "$assoc" "$tb_mime_type=$(basename "$tb_desktop_file")"

note "Tunebox is installed in $tb_lib; $link starts it"
case ":$PATH:" in *":$tb_bin:"*) ;; *) note "$tb_bin is not on your PATH" ;; esac
