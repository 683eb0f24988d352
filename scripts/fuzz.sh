#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds-per-target] [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="${2:-$here/build-fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"  # the targets run from inside it
# Packages first (setup.sh with nothing to build would still configure), then only the fuzz targets.
"$here/scripts/setup.sh" --packages-only
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEBOX_FUZZ=ON -DTUNEBOX_BENCH=OFF \
  -DTUNEBOX_WERROR="${TUNEBOX_WERROR:-OFF}" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
shopt -s nullglob
targets=()
for src in "$here"/tests/fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
# A run fails on its exit status, on any sanitizer or fuzzer report in its log (even one the
# runtime carried on after) and on any input the fuzzer saved as a finding.
reports='(ERROR|SUMMARY): [A-Za-z]*Sanitizer|runtime error:|ERROR: libFuzzer|==[0-9]+== ?ERROR'
# One target: its run, then its verdict in $build/$name.verdict (empty when it passed).
fuzz_one() {  # TARGET
  local target="$1" name corpus artifacts log seeds rc=0 why=""
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  log="$build/$name.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  seeds="$here/tests/fuzz/seeds/${name#fuzz_}"
  # Allocation failures are part of the test: the targets are linked with a limit above which a
  # single claim fails (tests/fuzz/support/AllocationLimit.cpp), so the readers' out-of-memory
  # branches run. libFuzzer's own -malloc_limit_mb would only report the claim and stop.
  # Each target has a settings hive of its own, as the targets run side by side.
  (cd "$build" && TUNEBOX_REGISTRY="$build/$name-registry.ini" SDL_VIDEODRIVER=offscreen \
    SDL_AUDIODRIVER=dummy UBSAN_OPTIONS=print_stacktrace=1 "$target" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=0 "$corpus" \
    $( [ -d "$seeds" ] && echo "$seeds" ) > "$log" 2>&1) || rc=$?
  shopt -s nullglob
  local findings=("$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*)
  ((rc == 0)) || why+="; exit status $rc"
  if grep -qE "$reports" "$log"; then why+="; a report in the log"; fi
  ((${#findings[@]} == 0)) || why+="; ${#findings[@]} finding(s) in $artifacts"
  printf '%s' "${why#; }" >"$build/$name.verdict"
}

# The targets are independent: they run side by side, as many at once as
# there are cores (TUNEBOX_FUZZ_JOBS sets another number), so each gets a core
# for its whole time and the step takes about the time per target times the
# number of rounds, not the sum.
jobs="${TUNEBOX_FUZZ_JOBS:-$(nproc)}"
all=("$build"/fuzz/fuzz_*)
echo "== ${#all[@]} fuzz targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${all[@]}"; do
  if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
  rm -f "$build/$(basename "$target").verdict"
  echo "== $(basename "$target") starts"
  fuzz_one "$target" &
  running=$((running + 1))
done
wait || true
status=0
for target in "${all[@]}"; do
  name="$(basename "$target")"
  log="$build/$name.log"
  why="$(cat "$build/$name.verdict" 2>/dev/null || echo "no verdict")"
  if [ -z "$why" ]; then
    echo "ok   $name"
  else
    echo "!! $name failed ($why); last lines of $log:"
    grep -nE "$reports" "$log" | head -5 || true
    tail -40 "$log" || true
    status=1
  fi
done
exit $status
