#!/usr/bin/env bash
# Sets everything up, then plays the demo mix's song through the engine (sound
# only, no window): the mix is unpacked, its song converted by Sluice and the
# WAV played by engine-play. Usage: scripts/play-demo-song.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
"$here/scripts/setup.sh" "$build"
bundle="$build/bundle"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bundle/mixpack" extract "$bundle/Mixes/demo.kvm" "$work/demo" > /dev/null
"$bundle/sluice.kvu" "$work/demo/song.wma"
"$bundle/engine-play" "$work/demo/song.wav"
