#!/usr/bin/env bash
# Benchmarks `mixpack render` on the demo mix, on one core (taskset -c 0):
# frames per second and speed against real time for each video container,
# the PNG frames of a stretch of ticks, and the size of each video. Speed is
# reckoned on the processor time the render used (user and system, best of
# the runs), which other programs sharing the core do not inflate; the wall
# time is shown beside it.
# Usage: scripts/bench-render.sh [build-dir] [runs]
# Exits non-zero when a video renders slower than 20 times real time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-3}"
mixpack="$build/bundle/mixpack"
demo="$build/bundle/Mixes/demo.kvm"
[ -x "$mixpack" ] && [ -f "$demo" ] || { echo "no $mixpack or $demo: build the bundle first" >&2; exit 1; }
for tool in taskset ffprobe /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/bench-render.XXXXXX")"
trap 'rm -rf "$work"' EXIT
target=20
status=0

# The best (lowest) processor time of `runs` runs and that run's wall time, in seconds.
best_time() {
  local best="" wall="" line cpu
  for _ in $(seq "$runs"); do
    line="$( { /usr/bin/time -f "%e %U %S" taskset -c 0 "$@" > /dev/null; } 2>&1 | tail -1)"
    cpu="$(awk '{ print $2 + $3 }' <<<"$line")"
    if [ -z "$best" ] || awk -v a="$cpu" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$cpu"; wall="$(awk '{ print $1 }' <<<"$line")"
    fi
  done
  echo "$best $wall"
}

printf '%-11s %6s %8s %8s %9s %10s %9s  %s\n' output ticks "cpu s" "wall s" frames/s "real time" size codecs
for ext in mp4 webm mkv; do
  out="$work/demo.$ext"
  read -r t wall <<<"$(best_time "$mixpack" render "$demo" "$out")"
  ticks="$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out")"
  codecs="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out" | paste -sd+)"
  size="$(stat -c %s "$out")"
  fps="$(awk -v n="$ticks" -v t="$t" 'BEGIN { printf "%.0f", n / t }')"
  speed="$(awk -v n="$ticks" -v t="$t" 'BEGIN { printf "%.1f", n * 0.03 / t }')"
  printf '%-11s %6d %8.2f %8.2f %9s %9sx %8.2fM  %s\n' "demo.$ext" "$ticks" "$t" "$wall" "$fps" \
    "$speed" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$codecs"
  if ! awk -v s="$speed" -v g="$target" 'BEGIN { exit !(s >= g) }'; then
    echo "!! demo.$ext renders at ${speed}x real time, below ${target}x"; status=1
  fi
done

# PNG frames: a stretch of 100 ticks in the middle of the song.
read -r t wall <<<"$(best_time "$mixpack" render "$demo" "$work/frames" --frames 600-699)"
printf '%-11s %6d %8.2f %8.2f %9s  (700 ticks played, 100 PNG files written)\n' "PNG 600-699" 100 \
  "$t" "$wall" "$(awk -v t="$t" 'BEGIN { printf "%.0f", 700 / t }')"

((status == 0)) && echo "== every video renders at ${target}x real time or faster on one core"
exit $status
