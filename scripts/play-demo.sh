#!/usr/bin/env bash
# Sets everything up, builds, and starts the player on the demo mix in its
# window. Without a display server the player says so in one line and ends.
# Usage: scripts/play-demo.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
"$here/scripts/setup.sh" "$build"
exec "$build/bundle/tunebox" "$build/bundle/Mixes/demo.kvm"
