#!/usr/bin/env bash
# Installs what Tunebox needs from Debian's packages (when missing), then
# configures and builds the bundle. Usage: scripts/setup.sh [build-dir] [cmake args...]
# TUNEBOX_BENCH_AUDIO=1 adds a sound server for the playback benchmark and the
# PulseAudio output's tests (CI sets it; the tests skip without it).
# scripts/setup.sh --bench-peers installs only what the benchmarks compare
# the player with (Audacious, qmmp and the sound server they play on); no
# build or test needs them.
# Compiler warnings stay warnings unless TUNEBOX_WERROR=ON (scripts/test.sh and CI).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git
  zlib1g-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev fonts-dejavu-core
  libfreetype-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  libpulse-dev
  libkissfft-dev libimagequant-dev
  libdbus-1-dev dbus-daemon playerctl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick openbox x11-utils
  xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl
  dpkg-dev lintian help2man appstream
  clang-14 libfuzzer-14-dev clang-format-14
  hyperfine
  python3
)
# A private sound server for scripts/bench-playback.sh and the tests of the
# PulseAudio output, only on request: on a
# desktop whose sound server is PipeWire, the pulseaudio package would compete
# with it for the user's sound socket.
if [ "${1:-}" = "--bench-peers" ]; then
  packages=(audacious qmmp pulseaudio pulseaudio-utils)
fi
if [ "${TUNEBOX_BENCH_AUDIO:-}" = 1 ]; then
  packages+=(pulseaudio pulseaudio-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

[ "${1:-}" = "--packages-only" ] || [ "${1:-}" = "--bench-peers" ] && exit 0

build="${1:-$here/build}"
shift || true
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEBOX_WERROR="${TUNEBOX_WERROR:-OFF}" "$@"
cmake --build "$build" -j"$(nproc)"
