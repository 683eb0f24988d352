#!/usr/bin/env bash
# Benchmarks Sluice against the ffmpeg program on the same 500-second song:
# wall time in paired runs (hyperfine) and peak memory (/usr/bin/time), plus
# the memory of a 10-second song to show that memory stays flat.
# Usage: scripts/bench-converter.sh [build-dir] [runs]
# Exits non-zero when Sluice is slower than ffmpeg, needs more memory, or its
# memory grows by more than 2 MB from the short song to the long one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-10}"
sluice="$build/bundle/sluice.kvu"
[ -x "$sluice" ] || { echo "no $sluice: build the bundle first" >&2; exit 1; }
for tool in ffmpeg hyperfine /usr/bin/time jq; do
  command -v "$tool" > /dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/bench-converter.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sluice" "$work/ffmpeg"

# The songs, made by FFmpeg's own wmav2 encoder: a stereo 44.1 kHz tone.
make_song() {  # seconds path
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=44100" \
    -ac 2 -c:a wmav2 -b:a 128k "$2"
}
make_song 500 "$work/sluice/long.wma"
make_song 10 "$work/sluice/short.wma"
cp "$work/sluice/long.wma" "$work/sluice/short.wma" "$work/ffmpeg/"

echo "== wall time, 500-second song ($runs paired runs)"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n sluice "$sluice $work/sluice/long.wma" \
  -n ffmpeg "ffmpeg -nostdin -v error -i $work/ffmpeg/long.wma -y $work/ffmpeg/long.wav"
sluice_mean="$(jq '.results[] | select(.command=="sluice") | .mean' "$work/times.json")"
ffmpeg_mean="$(jq '.results[] | select(.command=="ffmpeg") | .mean' "$work/times.json")"

# Peak resident memory in kB: the largest of a few runs.
peak() {
  local best=0 kb
  for _ in 1 2 3; do
    kb="$(/usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1)"
    ((kb > best)) && best="$kb"
  done
  echo "$best"
}
sluice_long="$(peak "$sluice" "$work/sluice/long.wma")"
sluice_short="$(peak "$sluice" "$work/sluice/short.wma")"
ffmpeg_long="$(peak ffmpeg -nostdin -v error -i "$work/ffmpeg/long.wma" -y "$work/ffmpeg/long.wav")"
ffmpeg_short="$(peak ffmpeg -nostdin -v error -i "$work/ffmpeg/short.wma" -y "$work/ffmpeg/short.wav")"

# Both must have written the same samples (ffmpeg's WAV carries a LIST chunk, so compare the PCM).
cmp -s <(tail -c "$(($(stat -c %s "$work/sluice/long.wav") - 44))" "$work/sluice/long.wav") \
       <(ffmpeg -nostdin -v error -i "$work/ffmpeg/long.wma" -f s16le -) \
  || { echo "!! sluice and ffmpeg wrote different samples" >&2; exit 1; }

echo "== figures"
printf '%-28s %10s %10s\n' "" sluice ffmpeg
printf '%-28s %9.3fs %9.3fs\n' "wall time, 500 s song" "$sluice_mean" "$ffmpeg_mean"
printf '%-28s %8dkB %8dkB\n' "peak memory, 500 s song" "$sluice_long" "$ffmpeg_long"
printf '%-28s %8dkB %8dkB\n' "peak memory, 10 s song" "$sluice_short" "$ffmpeg_short"
printf '%-28s %8dkB %8dkB\n' "growth 10 s -> 500 s" "$((sluice_long - sluice_short))" "$((ffmpeg_long - ffmpeg_short))"

status=0
if ! awk -v s="$sluice_mean" -v f="$ffmpeg_mean" 'BEGIN { exit !(s <= f) }'; then
  echo "!! sluice is slower than ffmpeg"; status=1
fi
if ((sluice_long >= ffmpeg_long)); then echo "!! sluice needs more memory than ffmpeg"; status=1; fi
if ((sluice_long - sluice_short > 2048)); then echo "!! sluice's memory grows with the song"; status=1; fi
((status == 0)) && echo "== all benchmark limits met"
exit $status
