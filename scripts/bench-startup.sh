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
# is the benchmark's own (scratch HOMEs); a peer not installed is said so.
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
bench_peers_setup

programs="tunebox $peers ffplay"
start_one() {  # PROGRAM
  case "$1" in
    tunebox) bench_startup_run tunebox "$work/bundle/tunebox" "$mix" ;;
    ffplay)
      bench_startup_run ffplay env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
        ffplay -hide_banner -loglevel error -showmode rdft -x 480 -y 360 "$wav" ;;
    *)
      bench_peer_argv "$1" "$wav"
      bench_startup_run "$1" "${peer_argv[@]}" ;;
  esac
}
for program in $programs; do start_one "$program"; done
: >"$work/startup.txt"
for _ in $(seq "$runs"); do
  for program in $programs; do start_one "$program"; done
done

echo "== start-up to a viewable window, ms: median (spread), $runs interleaved starts each, CPUs $cpus =="
echo "| program | to a viewable window |"
echo "|---|---|"
for program in $programs; do
  echo "| $program | $(awk -v p="$program" '$1 == p {print $2}' "$work/startup.txt" | bench_stats) |"
done
[ -z "$missing_peers" ] || echo "not installed (scripts/setup.sh --bench-peers installs them): $missing_peers"

echo "== start and exit without a display (hyperfine, 50 runs after 5 warm-ups) =="
env -u DISPLAY hyperfine -N --style none --warmup 5 --runs 50 --export-csv "$work/exit.csv" \
  "$bundle/tunebox --version" /bin/true >/dev/null
awk -F, 'NR > 1 { printf "%-28s median %.1f ms (%.1f-%.1f)\n", $1, $4 * 1000, $7 * 1000, $8 * 1000 }' "$work/exit.csv"
