# shellcheck shell=bash
# The sourcing script sets $work and $startup_probe and reads what these set.
# shellcheck disable=SC2154,SC2034
# Shared by the benchmarks that set the player beside desktop players
# (scripts/bench-playback.sh, scripts/bench-startup.sh): the private sound
# server and session bus every program gets, the peers' own set-up (each in a
# scratch HOME of its own), and start-up timed on X events. Source it after
# scripts/lib/xvfb.sh (it uses $work and $pids) and after xvfb_start.

# --- the sound server: a private PulseAudio with one null sink, "bench"
# (its socket in $work). Sets pulse_pid ("" without pulseaudio and parec, or
# with TUNEBOX_BENCH_DRIVER=dummy) and exports PULSE_SERVER.
bench_pulse_start() {
  pulse_pid=""
  [ "${TUNEBOX_BENCH_DRIVER:-}" != dummy ] || return 0
  command -v pulseaudio >/dev/null && command -v parec >/dev/null || return 0
  mkdir -p "$work/pulse-home"
  # -n: no default configuration, only a null sink and a private socket.
  HOME="$work/pulse-home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit -L "module-null-sink sink_name=bench" \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  pids+=("$pulse_pid")
  export PULSE_SERVER="unix:$work/pulse.sock"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
}

# A private session bus, as a desktop has (the players look for a running
# copy of themselves on it; without one some would try to start a bus each).
bench_bus_start() {
  command -v dbus-daemon >/dev/null || return 0
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  for _ in $(seq 50); do [ -S "$work/bus" ] && return 0; sleep 0.1; done
  echo "dbus-daemon did not start" >&2
  exit 1
}

# --- the peers: Audacious with its classic skinned (Winamp) interface and
# qmmp with its skinned interface, each with the analyzer in its main window
# and PulseAudio output, set up in $work/home-NAME. Sets `peers` to the ones
# installed and `missing_peers` to the others.
bench_peers_setup() {
  peers=""
  missing_peers=""
  if command -v audacious >/dev/null; then
    bench_audacious_home && peers+=" audacious" || missing_peers+=" audacious(set-up failed)"
  else
    missing_peers+=" audacious"
  fi
  if command -v qmmp >/dev/null; then
    bench_qmmp_home && peers+=" qmmp"
  else
    missing_peers+=" qmmp"
  fi
  peers="${peers# }"
  missing_peers="${missing_peers# }"
}

# Audacious keeps which plugins are on in its plugin registry, which it
# writes on exit after a scan of its plugins; one headless start makes it,
# then the interface is switched from GTK to "Winamp Classic Interface"
# (skins.so) and the output to PulseAudio. Its [skins] section's vis_type 0
# is the analyzer (analyzer_type 1: bars), the main window's own, as shipped.
bench_audacious_home() {
  local home="$work/home-audacious" registry pid
  registry="$home/.config/audacious/plugin-registry"
  mkdir -p "$home/.config/audacious"
  HOME="$home" audacious -H >"$work/audacious-setup.log" 2>&1 &
  pid=$!
  sleep 2
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -s "$registry" ] || return 1
  awk '
    /^[a-z]+ \// { plugin = $2 }
    /^enabled / {
      if (plugin ~ /\/gtkui\.so$|\/qtui\.so$|\/skins-qt\.so$|\/alsa\.so$/) $0 = "enabled 0"
      if (plugin ~ /\/skins\.so$|\/pulse_audio\.so$/) $0 = "enabled 1"
    }
    { print }' "$registry" >"$registry.new" && mv "$registry.new" "$registry"
  cat >"$home/.config/audacious/config" <<'EOF'

[skins]
vis_type=0
analyzer_type=1
player_shaded=FALSE
playlist_visible=FALSE
equalizer_visible=FALSE
EOF
}

# qmmp's settings: the skinned interface with its main window's analyzer,
# the PulseAudio output, no playlist or equalizer window.
bench_qmmp_home() {
  local home="$work/home-qmmp"
  mkdir -p "$home/.qmmp"
  cat >"$home/.qmmp/qmmprc" <<'EOF'
[Ui]
current_plugin=skinned

[Output]
current_plugin=pulse

[Skinned]
vis_type=Analyzer
pl_visible=false
eq_visible=false

[General]
resume_on_startup=false
EOF
}

# The command that starts peer NAME playing FILE, in its own HOME, into the
# array peer_argv (env execs the player, so the pid is the player's).
bench_peer_argv() {  # NAME FILE
  peer_argv=(env HOME="$work/home-$1" "$1" "$2")
}

# --- start-up to a viewable window, timed by startup-probe on X events.
# bench_startup_run LABEL COMMAND...: one start; appends "LABEL ms" (the
# viewable moment) to $work/startup.txt, or "LABEL none".
bench_startup_run() {
  local label="$1" line viewable
  shift
  line="$("$startup_probe" --timeout 20 -- "$@" 2>>"$work/startup.err" </dev/null)" || true
  viewable="$(awk '{print $4}' <<<"$line")"
  echo "$label ${viewable:--}" >>"$work/startup.txt"
}

# One start of PROGRAM (tunebox, ffplay or a peer) as the benchmarks run it:
# the player on the mix $mix from its copy of the bundle in $work/bundle, the
# others on $wav, the mix's converted song.
bench_startup_program() {  # PROGRAM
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

# The start-up rounds: one that warms the caches (not counted), then RUNS
# interleaved starts of each of PROGRAMS; prints the Markdown rows
# "| PROGRAM | median (spread) |" and keeps the medians in
# $work/startup.medians ("PROGRAM MS").
bench_startup_rounds() {  # RUNS PROGRAMS...
  local runs="$1" program figures
  shift
  for program in "$@"; do bench_startup_program "$program"; done
  : >"$work/startup.txt"
  : >"$work/startup.medians"
  for _ in $(seq "$runs"); do
    for program in "$@"; do bench_startup_program "$program"; done
  done
  for program in "$@"; do
    figures="$(awk -v p="$program" '$1 == p {print $2}' "$work/startup.txt" | bench_stats)"
    echo "| $program | $figures |"
    echo "$program ${figures%% *}" >>"$work/startup.medians"
  done
}

# Median and spread of the figures (one a line, "-" for a miss): "median (min-max, N runs)".
bench_stats() {
  sort -n | awk '
    $1 == "-" { missed++; next }
    { v[++n] = $1 }
    END {
      if (!n) { print "none"; exit }
      median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      printf "%.0f (%.0f-%.0f, %d runs%s)\n", median, v[1], v[n], n, missed ? ", " missed " missed" : ""
    }'
}

# Start and exit without a display: `tunebox --version` against /bin/true
# (hyperfine, 50 runs after 5 warm-ups); prints one line each.
bench_exit_times() {  # BUNDLE
  echo "== start and exit without a display (hyperfine, 50 runs after 5 warm-ups), ms: median (spread) =="
  env -u DISPLAY hyperfine -N --style none --warmup 5 --runs 50 --export-csv "$work/exit.csv" \
    "$1/tunebox --version" /bin/true >/dev/null 2>"$work/hyperfine.err"
  awk -F, 'NR > 1 { printf "%-28s %.1f (%.1f-%.1f)\n", $1, $4 * 1000, $7 * 1000, $8 * 1000 }' "$work/exit.csv"
}
