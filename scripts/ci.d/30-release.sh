#!/usr/bin/env bash
# The build a user makes (Release), built once with warnings as errors: the
# optimiser brings warnings of its own that the other builds never see.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNEBOX_WERROR="${TUNEBOX_WERROR:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"
