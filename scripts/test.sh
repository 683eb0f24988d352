#!/usr/bin/env bash
# Sets everything up, builds, and runs every test. Usage: scripts/test.sh [build-dir] [cmake args...]
# A development build: warnings are errors (TUNEBOX_WERROR=OFF to build anyway).
set -euo pipefail
export TUNEBOX_WERROR="${TUNEBOX_WERROR:-ON}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true
"$here/scripts/setup.sh" "$build" "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
