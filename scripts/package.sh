#!/usr/bin/env bash
# Builds the Debian package of Tunebox from a bundle:
#   /usr/lib/tunebox/          the bundle: the program folder, read-only to the player (its
#                              working files go to each user's ~/.cache/tunebox)
#   /usr/bin/tunebox, mixpack  links into it
#   the desktop entry, the MIME type of mixes, the icon in the hicolor theme, an AppStream
#   metainfo file, man pages for tunebox and mixpack, the copyright file
# The dependencies are computed by dpkg-shlibdeps from the programs' libraries.
#
# Usage: scripts/package.sh [BUNDLE [OUT-FOLDER]]   BUNDLE defaults to build/bundle (built first
#                                                   when it has no player), OUT-FOLDER to build/
# Prints the path of the .deb it made.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
die() { echo "package: $*" >&2; exit 1; }

bundle="${1:-$here/build/bundle}"
out="${2:-$here/build}"
if [ ! -x "$bundle/tunebox" ] && [ -z "${1:-}" ]; then "$here/scripts/setup.sh" "$here/build"; fi
for part in tunebox tunebox-ffmpeg.so sluice.kvu parcel mixpack; do
  [ -x "$bundle/$part" ] || die "$bundle has no $part: build the bundle first (scripts/setup.sh)"
done
for tool in dpkg-deb dpkg-shlibdeps convert help2man; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

version="$(sed -n 's/^project(Tunebox VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
lib="$root/usr/lib/tunebox"
share="$root/usr/share"

# --- the bundle (the engine's test player stays out)
mkdir -p "$lib" "$root/usr/bin"
(cd "$bundle" && find . -type f ! -name engine-play -print0) | while IFS= read -r -d '' rel; do
  mkdir -p "$(dirname "$lib/$rel")"
  mode=644
  [ -x "$bundle/$rel" ] && mode=755
  install -m "$mode" "$bundle/$rel" "$lib/$rel"
done
# Debug symbols stay out of the package (the launcher's head is stripped and padded already).
for program in tunebox sluice.kvu mixpack tunebox-ffmpeg.so; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/$program"
done
ln -s ../lib/tunebox/tunebox "$root/usr/bin/tunebox"
ln -s ../lib/tunebox/mixpack "$root/usr/bin/mixpack"

# --- desktop entry and MIME type, from the text every installer uses
mkdir -p "$share/applications" "$share/mime/packages"
sed -e 's|@EXEC@|tunebox|' -e 's|@TRYEXEC@|tunebox|' "$here/data/tunebox.desktop.in" \
  >"$share/applications/tunebox.desktop"
install -m 644 "$here/data/tunebox-mime.xml" "$share/mime/packages/tunebox.xml"

# --- icons, made from the program's own picture as scripts/install.sh makes them
for size in 16 24 32 48 64 128 256; do
  filter=Lanczos
  [ "$size" -gt 64 ] && filter=Point
  for kind in apps mimetypes; do
    name=tunebox
    [ "$kind" = mimetypes ] && name=application-x-tunebox-mix
    mkdir -p "$share/icons/hicolor/${size}x${size}/$kind"
    convert "$bundle/res/icon.bmp" -transparent '#00FF00' -filter "$filter" \
      -resize "${size}x${size}" -strip "PNG32:$share/icons/hicolor/${size}x${size}/$kind/$name.png"
  done
done

# --- AppStream metainfo (no screenshots: AppStream takes them only from a web address, and
# the project has no web home yet)
mkdir -p "$share/metainfo"
install -m 644 "$here/data/org.tunebox.Tunebox.metainfo.xml" "$share/metainfo/"

# --- man pages, from the programs' own --help
mkdir -p "$share/man/man1"
help2man --no-info --version-string="$version" --name="play music mixes in their own skins" \
  "$lib/tunebox" | gzip -9n >"$share/man/man1/tunebox.1.gz"
help2man --no-info --version-string="$version" --name="build and read Tunebox mixes and skins" \
  "$lib/mixpack" | gzip -9n >"$share/man/man1/mixpack.1.gz"

# --- copyright and changelog, as Debian asks of every package
doc="$share/doc/tunebox"
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tunebox

Files: *
Copyright: the Tunebox developers
License: MIT
 Permission is hereby granted, free of charge, to any person obtaining a copy of this
 software and associated documentation files, to deal in the software without restriction.
EOF
printf 'tunebox (%s) unstable; urgency=medium\n\n  * Built by scripts/package.sh.\n\n -- Tunebox developers <tunebox@example.org>  %s\n' \
  "$version" "$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}")" |
  gzip -9n >"$doc/changelog.Debian.gz"

# --- the dependencies, from the libraries the programs link
mkdir -p "$work/src/debian"
printf 'Source: tunebox\n\nPackage: tunebox\nArchitecture: any\n' >"$work/src/debian/control"
# The decoder module (FFmpeg) is loaded by the player on demand: its libraries are dependencies too.
depends="$(cd "$work/src" && dpkg-shlibdeps -O -e"$lib/tunebox" -e"$lib/sluice.kvu" -e"$lib/mixpack" \
  -e"$lib/tunebox-ffmpeg.so" \
  2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies"

size="$(du -sk "$root" | cut -f1)"
mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<EOF
Package: tunebox
Version: $version
Architecture: $arch
Maintainer: Tunebox developers <tunebox@example.org>
Installed-Size: $size
Depends: $depends, xdg-utils
Section: sound
Priority: optional
Homepage: https://tunebox.invalid/
Description: skinned music-mix player
 Tunebox plays music mixes: one file that bundles a song, a skin (the whole
 look and shape of the player window), a timed cue script that animates the
 visualization area, animated picture stamps and background pictures.
 .
 Also ships mixpack, the tool that builds mixes and skins.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +

mkdir -p "$out"
deb="$out/tunebox_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
