#!/usr/bin/env bash
# Start-up, measured like a desktop under Xvfb with openbox, one private
# PulseAudio (when installed) and session bus for every program:
#  1. from the start of the program to its first window becoming viewable
#     (build/bench/startup-probe: the root window's structure events and the
#     window's own, no polling), $TUNEBOX_BENCH_STARTUP_RUNS starts each
#     (default 10), interleaved: Tunebox with the demo mix (private hive and
#     caches), Audacious (classic skinned interface) and qmmp (skinned) when
#     installed, each with the mix's converted WAV, and ffplay on that WAV;
#     one round before them warms the caches and is not counted;
#  2. start and exit without a display: `tunebox --version` against
#     /bin/true (hyperfine).
# Everything runs on CPUs $TUNEBOX_BENCH_CPUS (default 2,3). The peers' set-up
# is the benchmark's own (scratch HOMEs); a peer not installed is said so, and
# without pulseaudio (or with TUNEBOX_BENCH_DRIVER=dummy) they are left out.
# Usage: scripts/bench-startup.sh [build-dir]
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
bundle="$build/bundle"
cpus="${TUNEBOX_BENCH_CPUS:-2,3}"
runs="${TUNEBOX_BENCH_STARTUP_RUNS:-10}"
failures="$build/xvfb-failures/bench-startup"
startup_probe="$build/bench/startup-probe"
for tool in ffplay Xvfb openbox hyperfine; do
  command -v "$tool" >/dev/null || { echo "bench-startup: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$bundle/tunebox" ] || { echo "bench-startup: build the bundle first ($bundle/tunebox)" >&2; exit 1; }
[ -x "$startup_probe" ] || { echo "bench-startup: build the probe first ($startup_probe)" >&2; exit 1; }
taskset -cp "$cpus" $$ >/dev/null
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
# shellcheck source=lib/bench.sh
. scripts/lib/bench.sh
trap xvfb_cleanup EXIT
xvfb_start 1024x768
player_environment
copy_bundle "$bundle"
hive_skins "$work/bundle/Skins"
bench_pulse_start
[ -z "$pulse_pid" ] || export SDL_AUDIODRIVER=pulseaudio
bench_bus_start
mix="$work/bundle/Mixes/demo.kvm"
"$bundle/mixpack" extract "$mix" "$work/demo" >/dev/null
"$bundle/sluice.kvu" "$work/demo/song.wma"
wav="$work/demo/song.wav"
# The peers' own output is PulseAudio: without the server they are left out.
if [ -n "$pulse_pid" ]; then
  bench_peers_setup
  [ -z "$missing_peers" ] || missing_peers+=" (scripts/setup.sh --bench-peers installs them)"
else
  peers="" missing_peers="audacious qmmp (they play on PulseAudio: TUNEBOX_BENCH_AUDIO=1 scripts/setup.sh --packages-only)"
fi

echo "== start-up to a viewable window, ms: median (spread), $runs interleaved starts each, CPUs $cpus =="
echo "| program | to a viewable window |"
echo "|---|---|"
# shellcheck disable=SC2086  # a list of words
bench_startup_rounds "$runs" tunebox $peers ffplay
[ -z "$missing_peers" ] || echo "peers left out: $missing_peers"

bench_exit_times "$bundle"
