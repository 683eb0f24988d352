#!/usr/bin/env bash
# ThreadSanitizer over the suites where threads meet: the audio engine (its
# control, decode, output and feedback threads), the binding (engine threads
# posting to the user-interface thread), the visualizations (the feedback
# thread against the user-interface thread's ticks) and the media controls'
# service (its bus thread against the threads that publish and take requests),
# the sound outputs (the PulseAudio main loop's thread against the engine's).
# Only those test programs are built, to stay short on two cores; a suite that
# does not build fails the step.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=build-tsan
jobs="$(nproc)"
suites=(engine audio vis platform_mpris platform_audio)

cmake -S . -B "$build" -DTUNEBOX_TSAN=ON -DTUNEBOX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTUNEBOX_WERROR="${TUNEBOX_WERROR:-ON}" >/dev/null
# The engine suite plays through the decoder module as well.
cmake --build "$build" -j"$jobs" --target "${suites[@]/#/test_}" tb_ffmpeg_module

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -L "^($(IFS='|'; echo "${suites[*]}"))\$"
