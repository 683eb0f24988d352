#!/usr/bin/env bash
# The player playing the demo mix, measured like a desktop, under Xvfb with
# openbox and, when pulseaudio and parec are installed, a private PulseAudio
# server with a null sink (else SDL's dummy driver, and no sound-server or
# latency figures):
#  1. CPU of the whole player (all threads, /proc/PID/task/*/schedstat) over
#     20 s of playback, against ffplay drawing its spectrum through plain X
#     shared memory on the same converted WAV, back to back on the same audio
#     driver, in turn for $TUNEBOX_BENCH_ROUNDS rounds (default 2); peak RSS
#     (VmHWM) of both.
#  2. The sound server's and the X server's CPU in the same 20 s of each run
#     (nothing else uses either server).
#  3. The spread of the animation's Tick intervals in those 20 s (the player's
#     TUNEBOX_TRACE_TICKS trace).
#  4. In a second run of the player with the null sink's monitor recorded:
#     from the end of "Loading Song..." to the first sound, and from clicks on
#     PAUSE, PLAY, MUTE and MUTE again (four rounds) and STOP to the change at
#     the server's output.
#  5. The worst hostile mixes (frame bombs): peak memory and time to the first tick
#     (scripts/bench-hostile.sh).
# Everything runs on CPUs $TUNEBOX_BENCH_CPUS (default 2,3);
# TUNEBOX_BENCH_DRIVER=dummy uses SDL's dummy driver even with pulseaudio.
# The player runs on each output of TUNEBOX_BENCH_OUTPUTS (default "pulse sdl"
# with the server, TUNEBOX_AUDIO for each), interleaved with ffplay; the clicks
# of 4. on TUNEBOX_BENCH_CLICK_OUTPUT (default the first).
# Usage: scripts/bench-playback.sh [build-dir]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
bundle="$build/bundle"
cpus="${TUNEBOX_BENCH_CPUS:-2,3}"
seconds=20
failures="$build/xvfb-failures/bench-playback"
for tool in ffplay Xvfb openbox xdotool perl; do
  command -v "$tool" >/dev/null || { echo "bench-playback: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$bundle/tunebox" ] || { echo "bench-playback: build the bundle first ($bundle/tunebox)" >&2; exit 1; }
taskset -cp "$cpus" $$ >/dev/null
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
trap xvfb_cleanup EXIT
xvfb_start 1024x768
xvfb_pid="${pids[0]}"
# The player's surroundings: a private hive, lock folder and cache; a private
# copy of the bundle (the player writes the converted song beside itself and
# unpacks skins into its skins folder), named as the skins folder in the hive.
player_environment
copy_bundle "$bundle"
hive_skins "$work/bundle/Skins"

# --- the sound server (its socket in the private runtime folder)
pulse_pid=""
if [ "${TUNEBOX_BENCH_DRIVER:-}" != dummy ] && command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
  mkdir -p "$work/pulse-home"
  # -n: no default configuration, only a null sink and a private socket.
  HOME="$work/pulse-home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit -L "module-null-sink sink_name=bench" \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  pids+=("$pulse_pid")
  export PULSE_SERVER="unix:$work/pulse.sock"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "bench-playback: pulseaudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
  export SDL_AUDIODRIVER=pulseaudio
  driver="a PulseAudio null sink"
else
  driver="SDL's dummy driver"
  [ "${TUNEBOX_BENCH_DRIVER:-}" = dummy ] ||
    driver+=" (no pulseaudio or parec: TUNEBOX_BENCH_AUDIO=1 scripts/setup.sh --packages-only installs them)"
fi

mix="$work/bundle/Mixes/demo.kvm"
# ffplay's input: the demo's song, converted as the player converts it.
"$bundle/mixpack" extract "$mix" "$work/demo" >/dev/null
"$bundle/sluice.kvu" "$work/demo/song.wma"
wav="$work/demo/song.wav"
rate="$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$wav")"

run_ns() {  # PID -> run time of all its threads in ns (0 once it is gone)
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%.0f\n", t}'
}
sample() {  # PID -> "program server X" run times in ns
  echo "$(run_ns "$1") $([ -n "$pulse_pid" ] && run_ns "$pulse_pid" || echo 0) $(run_ns "$xvfb_pid")"
}
hwm_kb() { awk '/^VmHWM:/ {print $2}' /proc/"$1"/status; }
now_ns() { date +%s%N; }
wait_for_line() {  # FILE WORD SECONDS: waits until a line of FILE starts with WORD
  for _ in $(seq $(($3 * 20))); do grep -q "^$2 " "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
end_program() {  # PID: SIGTERM (the player closes as with EXIT); its status into $ended
  kill -TERM "$1" 2>/dev/null || true
  ended=0
  wait "$1" 2>/dev/null || ended=$?
}

# --- runs 1: the player and ffplay in turn, $rounds times, back to back
rounds="${TUNEBOX_BENCH_ROUNDS:-2}"
results="$work/cpu.txt"     # NAME program-ns server-ns X-ns peak-RSS-kB
intervals="$work/ticks.ms"  # the player's Tick intervals inside the windows
measure() {  # NAME PID: $seconds s from now, then its peak RSS
  local a b c d e f
  read -r a b c <<<"$(sample "$2")"
  window_start=$(now_ns)
  sleep "$seconds"
  read -r d e f <<<"$(sample "$2")"
  window_end=$(now_ns)
  echo "$1 $((d - a)) $((e - b)) $((f - c)) $(hwm_kb "$2")" >>"$results"
}
statuses=""
# The player on each of its outputs (the sound server's own stream, and SDL),
# with a sound server; on SDL's dummy driver alone without one.
outputs="${TUNEBOX_BENCH_OUTPUTS:-$([ -n "$pulse_pid" ] && echo "pulse sdl" || echo sdl)}"
for round in $(seq "$rounds"); do
  for output in $outputs; do
  trace="$work/ticks-$round-$output.txt"
  TUNEBOX_AUDIO="$output" TUNEBOX_TRACE_TICKS="$trace" "$work/bundle/tunebox" "$mix" >"$work/player.out" 2>"$work/player.err" &
  player=$!
  pids+=("$player")
  wait_for_line "$trace" loading-end 60 ||
    { echo "bench-playback: the player never ended its loading bar" >&2; cat "$work/player.err" >&2; exit 1; }
  sleep 1
  measure "tunebox-$output" "$player"
  awk -v w0="$window_start" -v w1="$window_end" '$1 == "tick" && $2 >= w0 && $2 <= w1 {
    if (n++) printf "%.3f\n", ($2 - last) / 1e6; last = $2 }' "$trace" >>"$intervals"
  end_program "$player"
  statuses+=" $ended"
  done

  SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ffplay -hide_banner -loglevel error -showmode rdft -x 480 -y 360 -autoexit "$wav" >/dev/null 2>"$work/ffplay.err" &
  ffplay=$!
  pids+=("$ffplay")
  sleep 1
  measure ffplay "$ffplay"
  end_program "$ffplay"
done

echo "== $seconds s of the demo mix on $driver, CPUs $cpus, $rounds round(s) =="
awk -v pulse="${pulse_pid:+1}" '
  BEGIN { printf "%-42s %8s %11s %8s %8s %10s\n", "CPU seconds", "program", "pulseaudio", "Xvfb", "total", "peak RSS" }
  { label = $1 ~ /^tunebox/ ? "tunebox Mixes/demo.kvm, output " substr($1, 9) : "ffplay -showmode rdft -x 480 -y 360"
    printf "%-42s %8.2f %11s %8.2f %8.2f %7.1f MB\n", label " (" ++run[$1] ")", $2 / 1e9,
      pulse ? sprintf("%.2f", $3 / 1e9) : "-", $4 / 1e9, ($2 + $3 + $4) / 1e9, $5 / 1024
    cpu[$1] += $2; server[$1] += $3; x[$1] += $4; n[$1]++; if ($5 > hwm[$1]) hwm[$1] = $5 }
  END {
    printf "%-42s %8s %11s %8s %8s   %s\n", "mean per 20 s", "program", "pulseaudio", "Xvfb", "total", "total / ffplay"
    for (k in n) {
      t = (cpu[k] + server[k] + x[k]) / n[k]; tf = (cpu["ffplay"] + server["ffplay"] + x["ffplay"]) / n["ffplay"]
      printf "%-42s %8.2f %11.2f %8.2f %8.2f   %.2f\n", k, cpu[k] / n[k] / 1e9, server[k] / n[k] / 1e9,
        x[k] / n[k] / 1e9, t / 1e9, t / tf
    }
    for (k in n) if (k ~ /^tunebox/)
      printf "%s / ffplay program CPU: %.2f (%s); peak RSS %.1f MB (%s 60 MB)\n", k,
        (cpu[k] / n[k]) / (cpu["ffplay"] / n["ffplay"]),
        cpu[k] / n[k] <= cpu["ffplay"] / n["ffplay"] ? "meets the mark" : "misses the mark",
        hwm[k] / 1024, hwm[k] < 60 * 1024 ? "under" : "NOT under"
  }' "$results"
echo "player's exit status after SIGTERM (closes as EXIT does):$statuses"

echo "== Tick intervals while playing (the same windows) =="
sort -n "$intervals" | awk '{ d[++m] = $1 }
  END {
    if (m < 2) { print "too few ticks: " m; exit 1 }
    median = d[int((m + 1) / 2)]; p99 = d[int(0.99 * m + 0.999)]
    printf "%d intervals; median %.1f ms, 1st percentile %.1f ms, 99th percentile %.1f ms, max %.1f ms (%s)\n",
      m, median, d[int(0.01 * m) + 1], p99, d[m],
      (median >= 29 && median <= 31 && p99 < 40) ? "meets the mark" : "misses the mark"
  }'

[ -n "$pulse_pid" ] || { echo "(no PulseAudio: first sound and control latencies need the null sink's monitor)"; exit 0; }

# --- run 2: the player again, the null sink's monitor recorded, buttons clicked
raw="$work/monitor.raw"
times="$work/monitor.times"
events="$work/events.txt"
mkfifo "$work/monitor.fifo"
perl scripts/lib/sound-monitor.pl record "$raw" "$times" <"$work/monitor.fifo" &
recorder=$!
pids+=("$recorder")
# A short fragment: the monitor delivers every few milliseconds.
parec --raw --format=s16le --rate="$rate" --channels=2 --latency-msec=5 -d bench.monitor \
  >"$work/monitor.fifo" 2>"$work/parec.err" &
parec_pid=$!
pids+=("$parec_pid")
sleep 0.5
trace2="$work/ticks2.txt"
# The clicks on one output: TUNEBOX_BENCH_CLICK_OUTPUT (default the first of the outputs).
click_output="${TUNEBOX_BENCH_CLICK_OUTPUT:-${outputs%% *}}"
echo "== clicks on output $click_output =="
TUNEBOX_AUDIO="$click_output" TUNEBOX_TRACE_TICKS="$trace2" "$work/bundle/tunebox" "$mix" >"$work/player2.out" 2>"$work/player2.err" &
player=$!
pids+=("$player")
wait_for_line "$trace2" loading-end 60 || { echo "bench-playback: the player never ended its loading bar" >&2; exit 1; }
echo "first-sound sound $(awk '$1 == "loading-end" {print $2; exit}' "$trace2")" >"$events"
sleep 1
win="$(find_window "^Vadid Lumora Tuneboxer")" || { echo "bench-playback: no player window" >&2; exit 1; }
read -r wx wy <<<"$(window_position "$win")"
# The demo's skin (Sundown): STOP 120,256  PAUSE 180,256  PLAY 240,256  MUTE 300,256, 54 x 26.
click() {  # NAME silence|sound X: the button whose left edge is at X
  echo "$1 $2 $(now_ns)" >>"$events"
  xdotool mousemove $((wx + $3 + 27)) $((wy + 269)) click 1
}
sleep 2
# Four rounds at uneven spacings, so the clicks fall at different points of
# the device's period.
for round in 0 1 2 3; do
  gap="1.$((2 + round * 3))"
  click pause silence 180
  sleep "$gap"
  click play sound 240
  sleep "$gap"
  click mute silence 300
  sleep "$gap"
  click unmute sound 300
  sleep "$gap"
done
click stop silence 120
sleep 1
end_program "$player"
sleep 0.3
# The recorder ends with its input.
kill -TERM "$parec_pid" 2>/dev/null || true
wait "$parec_pid" "$recorder" 2>/dev/null || true

echo "== From the request to the change at the sound server's output (null sink monitor, +-5 ms) =="
perl scripts/lib/sound-monitor.pl edges "$raw" "$times" "$rate" "$events" | awk '
  $1 == "first-sound" { printf "end of \"Loading Song...\" to the first sound: %s ms\n", $2; next }
  { if (!($1 in seen)) { seen[$1] = 1; order[++names] = $1 }
    all[$1] = all[$1] " " $2; if ($2 == "none") missed[$1]++; else v[$1, ++n[$1]] = $2 }
  END {
    for (k = 1; k <= names; k++) {
      e = order[k]; m = n[e]
      for (i = 2; i <= m; i++) { x = v[e, i]; for (j = i - 1; j >= 1 && v[e, j] > x; j--) v[e, j + 1] = v[e, j]; v[e, j + 1] = x }
      printf "%-7s median %4s ms, max %4s ms  (ms:%s)%s\n", e ":", m ? v[e, int((m + 1) / 2)] : "-", m ? v[e, m] : "-",
        all[e], (missed[e] || !m || v[e, m] > 100) ? "  over 100 ms" : ""
    }
  }'

# The worst hostile mixes: peak memory and time to the first tick.
bash scripts/bench-hostile.sh "$build"
