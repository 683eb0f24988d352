#!/usr/bin/env bash
# Runs one step of scripts/ci.d by its name, as .ci/run runs it: e.g.
# scripts/ci-step.sh 30-player-xvfb (the ".sh" may be left out). With no name,
# lists the steps. A failing real-window step keeps its screenshots and logs in
# <build>/xvfb-failures/; TUNEBOX_KEEP_WORK=1 keeps its work folder too.
# Usage: scripts/ci-step.sh [NAME]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ $# -eq 0 ]; then
  for step in scripts/ci.d/*.sh; do basename "$step" .sh; done
  exit 0
fi
step="scripts/ci.d/${1%.sh}.sh"
if [ ! -f "$step" ]; then
  echo "ci-step: no step $1; the steps are:" >&2
  for s in scripts/ci.d/*.sh; do echo "  $(basename "$s" .sh)" >&2; done
  exit 2
fi
exec bash "$step"
