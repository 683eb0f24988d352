#!/usr/bin/env bash
# The player playing the demo mix beside desktop players, measured like a
# desktop, under Xvfb with openbox, one private session bus and, when
# pulseaudio and parec are installed, one private PulseAudio server with a
# null sink for every program (else SDL's dummy driver, and no sound-server,
# latency or peer figures):
#  1. CPU over 20 s of playback of the program (all threads,
#     /proc/PID/task/*/schedstat), of the sound server and of the X server,
#     the program's wake-ups (voluntary context switches of all its threads)
#     and its peak RSS (VmHWM) (the player per thread too), for each of: the player on each output of
#     TUNEBOX_BENCH_OUTPUTS (default "pulse sdl", TUNEBOX_AUDIO for each),
#     ffplay drawing its spectrum through plain X shared memory, and where
#     installed Audacious with its classic skinned (Winamp) interface and qmmp
#     with its skinned interface, each with its main window's analyzer, all on
#     the mix's converted WAV; interleaved, $TUNEBOX_BENCH_ROUNDS rounds
#     (default 5; the whole run takes about 12 minutes). The peers' set-up is the benchmark's own (scratch HOMEs,
#     scripts/lib/bench.sh); a peer not installed is said so
#     (scripts/setup.sh --bench-peers installs them).
#  2. The spread of the animation's Tick intervals in those 20 s, per output
#     (the player's TUNEBOX_TRACE_TICKS trace).
#  3. Start-up to a viewable window (build/bench/startup-probe, on X events),
#     $TUNEBOX_BENCH_STARTUP_RUNS interleaved starts each (default 10), and
#     start and exit without a display (`tunebox --version`, hyperfine).
#  4. For each output, in a run of the player with the null sink's monitor
#     recorded: from the end of "Loading Song..." to the first sound, and
#     from clicks on PAUSE, PLAY, MUTE and MUTE again, the volume slider's
#     thumb dragged to the bottom and back to the top (four rounds) and STOP
#     to the change at the server's output; PAUSE, PLAY and STOP the same way
#     for each peer, on its own skinned buttons.
#  5. Whether each goal is met: the player (each output) at most 0.25 s of
#     CPU, the server 0.05 s, all three 0.40 s per 20 s and less than every
#     skinned peer; every click heard within 20 ms; ticks on 30 ms; start-up
#     under Audacious's.
#  6. The worst hostile mixes (frame bombs): peak memory and time to the first
#     tick (scripts/bench-hostile.sh); TUNEBOX_BENCH_HOSTILE=0 leaves it out.
# Everything runs on CPUs $TUNEBOX_BENCH_CPUS (default 2,3);
# TUNEBOX_BENCH_DRIVER=dummy uses SDL's dummy driver even with pulseaudio;
# TUNEBOX_BENCH_PEERS="" leaves the peers out (default "audacious qmmp").
# The tables are Markdown, ready for the README.
# Usage: scripts/bench-playback.sh [build-dir]
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
bundle="$build/bundle"
cpus="${TUNEBOX_BENCH_CPUS:-2,3}"
seconds=20
failures="$build/xvfb-failures/bench-playback"
startup_probe="$build/bench/startup-probe"
for tool in ffplay Xvfb openbox xdotool perl hyperfine; do
  command -v "$tool" >/dev/null || { echo "bench-playback: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$bundle/tunebox" ] || { echo "bench-playback: build the bundle first ($bundle/tunebox)" >&2; exit 1; }
[ -x "$startup_probe" ] || { echo "bench-playback: build the probe first ($startup_probe)" >&2; exit 1; }
taskset -cp "$cpus" $$ >/dev/null
started_at=$(date +%s)
work="$(mktemp -d)"
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
# shellcheck source=lib/bench.sh
. scripts/lib/bench.sh
trap xvfb_cleanup EXIT
xvfb_start 1024x768
xvfb_pid="${pids[0]}"
# The player's surroundings: a private hive, lock folder and cache; a private
# copy of the bundle, named as the skins folder in the hive.
player_environment
copy_bundle "$bundle"
hive_skins "$work/bundle/Skins"

# --- the sound server (its socket in the private runtime folder) and the bus
bench_pulse_start
if [ -n "$pulse_pid" ]; then
  export SDL_AUDIODRIVER=pulseaudio
  driver="one PulseAudio null sink"
else
  driver="SDL's dummy driver"
  [ "${TUNEBOX_BENCH_DRIVER:-}" = dummy ] ||
    driver+=" (no pulseaudio or parec: TUNEBOX_BENCH_AUDIO=1 scripts/setup.sh --packages-only installs them)"
fi
bench_bus_start

mix="$work/bundle/Mixes/demo.kvm"
# The others' input: the demo's song, converted as the player converts it.
"$bundle/mixpack" extract "$mix" "$work/demo" >/dev/null
"$bundle/sluice.kvu" "$work/demo/song.wma"
wav="$work/demo/song.wav"
rate="$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$wav")"

# The peers play on the sound server only (their own outputs need one).
peers="" missing_peers=""
if [ -n "$pulse_pid" ]; then
  wanted="${TUNEBOX_BENCH_PEERS-audacious qmmp}"
  [ -z "$wanted" ] || bench_peers_setup
  kept=""
  for peer in $peers; do [[ " $wanted " == *" $peer "* ]] && kept+=" $peer"; done
  peers="${kept# }"
fi

run_ns() {  # PID -> run time of all its threads in ns (0 once it is gone)
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%.0f\n", t}'
}
wakeups() {  # PID -> voluntary context switches of all its threads (each a sleep woken)
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {n += $2} END {printf "%.0f\n", n}'
}
sample() {  # PID -> "program server X wake-ups" in ns and counts
  echo "$(run_ns "$1") $([ -n "$pulse_pid" ] && run_ns "$pulse_pid" || echo 0) $(run_ns "$xvfb_pid") $(wakeups "$1")"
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

# --- runs 1: every program in turn, $rounds times
rounds="${TUNEBOX_BENCH_ROUNDS:-5}"
results="$work/cpu.txt"  # NAME program-ns server-ns X-ns wake-ups peak-RSS-kB
threads() {  # PID -> "TID NAME RUN-NS VOLUNTARY-SWITCHES" per thread
  local t
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 <"$t/schedstat") $(awk '/^voluntary_ctxt_switches:/ {print $2}' "$t/status")"
  done 2>/dev/null || true
}
measure() {  # NAME PID: $seconds s from now, then its peak RSS; the player's threads too
  local a b c w d e f v
  [[ "$1" != tunebox* ]] || threads "$2" >"$work/threads.before"
  read -r a b c w <<<"$(sample "$2")"
  window_start=$(now_ns)
  sleep "$seconds"
  read -r d e f v <<<"$(sample "$2")"
  window_end=$(now_ns)
  [[ "$1" != tunebox* ]] || threads "$2" >"$work/threads.after"
  echo "$1 $((d - a)) $((e - b)) $((f - c)) $((v - w)) $(hwm_kb "$2")" >>"$results"
  # Per thread name (a thread started in the window counts from zero):
  # "NAME ROUND THREAD RUN-NS SWITCHES".
  [[ "$1" != tunebox* ]] || awk -v name="$1" -v round="$round" '
    NF < 4 { next }
    NR == FNR { ns[$1] = $3; sw[$1] = $4; next }
    { t[$2] += $3 - ns[$1]; s[$2] += $4 - sw[$1] }
    END { for (k in t) print name, round, k, t[k], s[k] }' "$work/threads.before" "$work/threads.after" >>"$work/threads.txt"
}
play_player() {  # OUTPUT ROUND
  local trace="$work/ticks-$2-$1.txt" player
  TUNEBOX_AUDIO="$1" TUNEBOX_TRACE_TICKS="$trace" "$work/bundle/tunebox" "$mix" >"$work/player.out" 2>"$work/player.err" &
  player=$!
  pids+=("$player")
  wait_for_line "$trace" loading-end 60 ||
    { echo "bench-playback: the player never ended its loading bar" >&2; cat "$work/player.err" >&2; exit 1; }
  sleep 1
  measure "tunebox-$1" "$player"
  awk -v w0="$window_start" -v w1="$window_end" '$1 == "tick" && $2 >= w0 && $2 <= w1 {
    if (n++) printf "%.3f\n", ($2 - last) / 1e6; last = $2 }' "$trace" >>"$work/ticks-$1.ms"
  end_program "$player"
  statuses+=" $ended"
}
play_other() {  # NAME COMMAND...: started on the WAV, measured after a second
  local name="$1" other
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  other=$!
  pids+=("$other")
  sleep 1
  kill -0 "$other" 2>/dev/null || { echo "bench-playback: $name ended at once" >&2; cat "$work/$name.err" >&2; exit 1; }
  measure "$name" "$other"
  end_program "$other"
}
statuses=""
outputs="${TUNEBOX_BENCH_OUTPUTS:-$([ -n "$pulse_pid" ] && echo "pulse sdl" || echo sdl)}"
for round in $(seq "$rounds"); do
  for output in $outputs; do play_player "$output" "$round"; done
  play_other ffplay env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ffplay -hide_banner -loglevel error -showmode rdft -x 480 -y 360 -autoexit "$wav"
  for peer in $peers; do
    bench_peer_argv "$peer" "$wav"
    play_other "$peer" "${peer_argv[@]}"
  done
done

echo "== $seconds s of the demo mix (the others: its converted WAV) on $driver, CPUs $cpus, $rounds round(s) interleaved =="
awk -v seconds="$seconds" -v summary="$work/summary.txt" -f scripts/lib/bench-table.awk "$results"
[ -z "$missing_peers" ] || echo "peers missing: $missing_peers (scripts/setup.sh --bench-peers installs them)"
[ -n "$pulse_pid" ] || echo "(no PulseAudio: no peers, no sound-server figures)"
echo "player's exit status after SIGTERM (closes as EXIT does):$statuses"
echo "== the player's threads, per $seconds s: CPU seconds, median (spread), and wake-ups per second (median) =="
echo "| output | thread | CPU seconds | wake-ups per s |"
echo "|---|---|---|---|"
awk -v seconds="$seconds" '
  function sorted(list, v,    n, i, j, x) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) { x = v[i] + 0; for (j = i - 1; j >= 1 && v[j] + 0 > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
    return n
  }
  function median(v, n) { return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
  { key = $1 SUBSEP $3; if (!(key in ns)) keys[++count] = key; ns[key] = ns[key] " " $4; sw[key] = sw[key] " " $5 }
  END {
    for (k = 1; k <= count; k++) {
      split(keys[k], part, SUBSEP)
      n = sorted(ns[keys[k]], v); m = sorted(sw[keys[k]], w)
      printf "%s\t| %s | %s | %.2f (%.2f-%.2f) | %.0f |\n", part[1] " " median(v, n), substr(part[1], 9), part[2],
        median(v, n) / 1e9, v[1] / 1e9, v[n] / 1e9, median(w, m) / seconds
    }
  }' "$work/threads.txt" | sort -k1,1 -k2,2nr | cut -f2

echo "== Tick intervals while playing (the same windows), per output =="
: >"$work/ticks.verdict"
for output in $outputs; do
  sort -n "$work/ticks-$output.ms" | awk -v output="$output" -v verdict="$work/ticks.verdict" '{ d[++m] = $1 }
    END {
      if (m < 2) { print output ": too few ticks: " m; print output " no" >>verdict; exit }
      median = d[int((m + 1) / 2)]; p99 = d[int(0.99 * m + 0.999)]
      ok = median >= 29 && median <= 31 && p99 < 40
      printf "%s: %d intervals; median %.1f ms, 1st percentile %.1f ms, 99th percentile %.1f ms, max %.1f ms (%s)\n",
        output, m, median, d[int(0.01 * m) + 1], p99, d[m], ok ? "meets the mark" : "misses the mark"
      print output " " (ok ? "yes" : "no") " " sprintf("%.1f/%.1f", median, p99) >>verdict
    }'
done

echo "== start-up to a viewable window, ms: median (spread), ${TUNEBOX_BENCH_STARTUP_RUNS:-10} interleaved starts each =="
echo "| program | to a viewable window |"
echo "|---|---|"
# shellcheck disable=SC2086  # a list of words
bench_startup_rounds "${TUNEBOX_BENCH_STARTUP_RUNS:-10}" tunebox $peers ffplay
bench_exit_times "$bundle"

# --- runs 2: the null sink's monitor recorded while a program is driven by
# clicks: the player on each output, then each peer
monitor_start() {  # LABEL
  raw="$work/monitor-$1.raw" times="$work/monitor-$1.times" events="$work/events-$1.txt"
  : >"$events"
  rm -f "$work/monitor.fifo"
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
}
monitor_stop() {  # LABEL: prints the latencies, keeps "LABEL NAME median max" in $work/clicks.txt
  # The recorder ends with its input.
  kill -TERM "$parec_pid" 2>/dev/null || true
  wait "$parec_pid" "$recorder" 2>/dev/null || true
  echo "== $1: from the request to the change at the sound server's output (null sink monitor, +-5 ms) =="
  perl scripts/lib/sound-monitor.pl edges "$raw" "$times" "$rate" "$events" | awk -v label="$1" -v keep="$work/clicks.txt" '
    $1 == "first-sound" { printf "end of \"Loading Song...\" to the first sound: %s ms\n", $2; next }
    { if (!($1 in seen)) { seen[$1] = 1; order[++names] = $1 }
      if ($2 != "none") $2 = sprintf("%d", $2)  # no "-0"
      all[$1] = all[$1] " " $2; if ($2 == "none") missed[$1]++; else v[$1, ++n[$1]] = $2 + 0 }
    END {
      for (k = 1; k <= names; k++) {
        e = order[k]; m = n[e]
        for (i = 2; i <= m; i++) { x = v[e, i]; for (j = i - 1; j >= 1 && v[e, j] > x; j--) v[e, j + 1] = v[e, j]; v[e, j + 1] = x }
        printf "%-11s median %4s ms, max %4s ms  (ms:%s)%s\n", e ":", m ? v[e, int((m + 1) / 2)] : "-", m ? v[e, m] : "-",
          all[e], (missed[e] || !m || v[e, m] > 100) ? "  over 100 ms" : ""
        printf "%s %s %s %s\n", label, e, m ? v[e, int((m + 1) / 2)] : "-", (m && !missed[e]) ? v[e, m] : "none" >>keep
      }
    }'
}
# Clicks and drags at window coordinates of the window at $wx,$wy, each
# request's time into $events.
click() {  # NAME silence|sound X Y
  echo "$1 $2 $(now_ns)" >>"$events"
  xdotool mousemove $((wx + $3)) $((wy + $4)) click 1
}
# A slider's thumb pressed at FROM and dragged to TO in one motion: the change
# is timed from that motion.
drag() {  # NAME silence|sound FROM-X FROM-Y TO-X TO-Y
  xdotool mousemove $((wx + $3)) $((wy + $4)) mousedown 1
  echo "$1 $2 $(now_ns)" >>"$events"
  xdotool mousemove $((wx + $5)) $((wy + $6))
  xdotool mouseup 1
}
# Four rounds at uneven spacings, so the requests fall at different points of
# the output's period.
gap_of() { echo "1.$((2 + $1 * 3))"; }

drive_player() {  # OUTPUT
  local trace="$work/ticks-clicks-$1.txt" player win gap
  TUNEBOX_AUDIO="$1" TUNEBOX_TRACE_TICKS="$trace" "$work/bundle/tunebox" "$mix" >"$work/player2.out" 2>"$work/player2.err" &
  player=$!
  pids+=("$player")
  wait_for_line "$trace" loading-end 60 || { echo "bench-playback: the player never ended its loading bar" >&2; exit 1; }
  echo "first-sound sound $(awk '$1 == "loading-end" {print $2; exit}' "$trace")" >>"$events"
  sleep 1
  win="$(find_window "^Vadid Lumora Tuneboxer")" || { echo "bench-playback: no player window" >&2; exit 1; }
  read -r wx wy <<<"$(window_position "$win")"
  sleep 2
  # The demo's skin (Sundown): STOP 120,256  PAUSE 180,256  PLAY 240,256
  # MUTE 300,256, 54 x 26 (clicked in their middles); the volume slider
  # 350,52 - 366,224, loudest at the top, its thumb there at the start.
  for round in 0 1 2 3; do
    gap="$(gap_of "$round")"
    click pause silence 207 269
    sleep "$gap"
    click play sound 267 269
    sleep "$gap"
    click mute silence 327 269
    sleep "$gap"
    click unmute sound 327 269
    sleep "$gap"
    drag volume-0 silence 358 58 358 224
    sleep "$gap"
    drag volume-100 sound 358 218 358 52
    sleep "$gap"
  done
  click stop silence 147 269
  sleep 1
  end_program "$player"
  sleep 0.3
}
# A peer's main window has Winamp's layout (275 x 116): PLAY 39,88  PAUSE
# 62,88  STOP 85,88 (23 x 18). Its volume bar (no mute button) does not
# follow xdotool's presses and drags reliably, so the peers' volume is not timed.
drive_peer() {  # NAME
  local peer_pid win gap
  bench_peer_argv "$1" "$wav"
  "${peer_argv[@]}" >"$work/$1-clicks.out" 2>"$work/$1-clicks.err" &
  peer_pid=$!
  pids+=("$peer_pid")
  win="$(search_window --pid "$peer_pid")" || { echo "bench-playback: no $1 window" >&2; end_program "$peer_pid"; return 1; }
  sleep 2
  read -r wx wy <<<"$(window_position "$win")"
  # A first click on the title bar gives it the focus, so no button click is taken for that.
  xdotool mousemove $((wx + 137)) $((wy + 6)) click 1
  sleep 0.5
  for round in 0 1 2 3; do
    gap="$(gap_of "$round")"
    click pause silence 73 97
    sleep "$gap"
    click play sound 50 97
    sleep "$gap"
  done
  click stop silence 96 97
  sleep 1
  end_program "$peer_pid"
}
if [ -n "$pulse_pid" ]; then
  : >"$work/clicks.txt"
  for output in $outputs; do
    monitor_start "$output"
    drive_player "$output"
    monitor_stop "$output"
  done
  for peer in $peers; do
    monitor_start "$peer"
    drive_peer "$peer" || true
    monitor_stop "$peer"
  done
  echo "== click to the change in the sound, ms: median (max of four) =="
  awk 'BEGIN { n = split("pause play mute unmute volume-0 volume-100 stop", names, " ") }
    { if (!($1 in seen)) { seen[$1] = 1; rows[++r] = $1 } cell[$1, $2] = $3 " (" $4 ")" }
    END {
      line = "| program"; rule = "|---"
      for (i = 1; i <= n; i++) { line = line " | " names[i]; rule = rule "|---" }
      print line " |"; print rule "|"
      for (k = 1; k <= r; k++) {
        line = "| " (rows[k] ~ /^(pulse|sdl|null)$/ ? "tunebox, output " rows[k] : rows[k])
        for (i = 1; i <= n; i++) line = line " | " ((rows[k], names[i]) in cell ? cell[rows[k], names[i]] : "-")
        print line " |"
      }
    }' "$work/clicks.txt"
else
  echo "(no PulseAudio: first sound and control latencies need the null sink's monitor)"
fi

# --- the goals
echo "== goals =="
verdict() { [ "$1" = 1 ] && echo "met" || echo "NOT met"; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo 1 || echo 0; }
for output in $outputs; do
  read -r _ program server _ all <<<"$(grep "^tunebox-$output " "$work/summary.txt")"
  cheaper=1 against=""
  for peer in $peers; do
    read -r _ _ _ _ peer_all <<<"$(grep "^$peer " "$work/summary.txt")"
    against+=" $peer $peer_all"
    awk -v a="$all" -v b="$peer_all" 'BEGIN { exit !(a < b) }' || cheaper=0
  done
  echo "output $output: program $program s <= 0.25: $(verdict "$(le "$program" 0.25)"); sound server $server s <= 0.05: $(verdict "$(le "$server" 0.05)"); all three $all s <= 0.40: $(verdict "$(le "$all" 0.40)")"
  if [ -n "$peers" ]; then
    echo "output $output: all three less than every skinned peer's ($all s against$against): $(verdict "$cheaper")"
  fi
  read -r _ ticks_ok ticks_figures <<<"$(grep "^$output " "$work/ticks.verdict")"
  echo "output $output: ticks on 30 ms (median/p99 $ticks_figures ms): $(verdict "$([ "$ticks_ok" = yes ] && echo 1 || echo 0)")"
  if [ -n "$pulse_pid" ]; then
    worst="$(awk -v o="$output" '$1 == o && $2 != "first-sound" { if ($4 == "none") w = "none"; else if (w != "none" && $4 > w) w = $4 } END { print w == "" ? "none" : w }' "$work/clicks.txt")"
    echo "output $output: every click heard within 20 ms (worst $worst ms): $(verdict "$([ "$worst" != none ] && [ "$worst" -le 20 ] && echo 1 || echo 0)")"
  fi
done
tunebox_start="$(awk '$1 == "tunebox" {print $2}' "$work/startup.medians")"
audacious_start="$(awk '$1 == "audacious" {print $2}' "$work/startup.medians")"
if [ -n "$audacious_start" ] && [ "$audacious_start" != none ]; then
  echo "start-up under Audacious's ($tunebox_start ms against $audacious_start ms): $(verdict "$(awk -v a="$tunebox_start" -v b="$audacious_start" 'BEGIN { print (a < b) ? 1 : 0 }')")"
else
  echo "start-up under Audacious's: not measured (Audacious missing)"
fi

# The worst hostile mixes: peak memory and time to the first tick.
[ "${TUNEBOX_BENCH_HOSTILE:-1}" = 0 ] || bash scripts/bench-hostile.sh "$build"
echo "(the whole run took $(( ($(date +%s) - started_at + 30) / 60 )) min)"
