#!/bin/bash
# Mutation testing, run by hand (not a CI step): one small change at a time to
# the player's shell, binding and mix document, in a copy of the source tree
# (build-mutate/), each followed by an incremental build and the suites that
# cover it; the changes no test notices are listed. See README "Mutation
# testing". Arguments go to scripts/mutate.py (--help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/mutate.py "$@"
