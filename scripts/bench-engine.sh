#!/usr/bin/env bash
# Audio engine benchmarks against a peer player, in one run.
#   scripts/bench-engine.sh [build-dir]
# 1. CPU time (user + system) to play 60 s of 44.1 kHz stereo WAV to SDL's
#    dummy driver: engine-play with the equalizer on and a feedback handler
#    attached, against ffplay -nodisp -autoexit on the same file, side by side.
# 2. bench_EngineBench: equalizer cost, request-to-notification latency on
#    the loop thread, feedback delivery lateness.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
play="$build/bundle/engine-play"
bench="$build/bench/bench_EngineBench"
for tool in ffmpeg ffplay /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-engine: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$play" ] || { echo "bench-engine: build engine_play first ($play)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
song="$work/song.wav"
# Music-like material: two tones over pink noise, so the equalizer has work everywhere.
ffmpeg -hide_banner -loglevel error -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=60:sample_rate=44100" \
  -f lavfi -i "sine=frequency=220:duration=60:sample_rate=44100" -f lavfi -i "sine=frequency=1760:duration=60:sample_rate=44100" \
  -filter_complex "[0][1][2]amix=inputs=3,aformat=sample_fmts=s16:channel_layouts=stereo" -ar 44100 -ac 2 "$song"

echo "== 60 s of 44.1 kHz stereo to SDL's dummy driver (CPU seconds: user system) =="
export SDL_AUDIODRIVER=dummy
/usr/bin/time -f "%U %S" -o "$work/engine.time" "$play" --quiet --eq 40 --feedback "$song" >"$work/engine.out" &
a=$!
/usr/bin/time -f "%U %S" -o "$work/ffplay.time" ffplay -hide_banner -loglevel error -nodisp -autoexit "$song" &
b=$!
# The same without the equalizer, to show what the filters cost.
/usr/bin/time -f "%U %S" -o "$work/plain.time" "$play" --quiet --feedback "$song" >/dev/null &
c=$!
wait $a $b $c
read -r eu es <"$work/engine.time"
read -r fu fs <"$work/ffplay.time"
read -r pu ps <"$work/plain.time"
awk -v eu="$eu" -v es="$es" -v fu="$fu" -v fs="$fs" -v pu="$pu" -v ps="$ps" 'BEGIN {
  e = eu + es; f = fu + fs; p = pu + ps;
  printf "engine-play (equalizer, feedback): %.2f s CPU (user %.2f, system %.2f)\n", e, eu, es;
  printf "engine-play (feedback only):       %.2f s CPU (user %.2f, system %.2f)\n", p, pu, ps;
  printf "ffplay -nodisp -autoexit:          %.2f s CPU (user %.2f, system %.2f)\n", f, fu, fs;
  printf "engine / peer: %.2f  (%s)\n", e / f, (e <= f ? "meets the mark" : "misses the mark");
}'
tail -n 1 "$work/engine.out"

if [ -x "$bench" ]; then
  echo "== bench_EngineBench =="
  SDL_AUDIODRIVER=dummy "$bench" --benchmark_counters_tabular=true
else
  echo "bench-engine: $bench not built; skipping the in-process figures" >&2
fi
