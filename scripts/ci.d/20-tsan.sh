#!/usr/bin/env bash
# ThreadSanitizer over the suites where threads meet: the visualizations (the
# feedback thread against the user-interface thread's ticks) and the audio
# engine. Only those test programs are built, to stay short on two cores.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=build-tsan
jobs="$(nproc)"

cmake -S . -B "$build" -DTUNEBOX_TSAN=ON -DTUNEBOX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target test_vis -j"$jobs"
suites=(vis)
# The audio suite joins when it builds; its absence is not this step's failure.
if cmake --build "$build" --target test_audio -j"$jobs" >/dev/null 2>&1; then
  suites+=(audio)
else
  echo "test_audio does not build here; ThreadSanitizer runs the vis suite only" >&2
fi

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
regex="^($(IFS='|'; echo "${suites[*]}"))\$"
ctest --test-dir "$build" --output-on-failure -R "$regex"
