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
status=0
for target in "$build"/fuzz/fuzz_*; do
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  log="$build/$name.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  seeds="$here/tests/fuzz/seeds/${name#fuzz_}"
  echo "== $name for ${seconds}s"
  # Allocation failures are part of the test: the targets are linked with a limit above which a
  # single claim fails (tests/fuzz/support/AllocationLimit.cpp), so the readers' out-of-memory
  # branches run. libFuzzer's own -malloc_limit_mb would only report the claim and stop.
  rc=0
  (cd "$build" && TUNEBOX_REGISTRY="$build/fuzz-registry.ini" SDL_VIDEODRIVER=offscreen \
    SDL_AUDIODRIVER=dummy UBSAN_OPTIONS=print_stacktrace=1 "$target" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=0 "$corpus" \
    $( [ -d "$seeds" ] && echo "$seeds" ) > "$log" 2>&1) || rc=$?
  findings=("$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*)
  why=""
  ((rc == 0)) || why+="; exit status $rc"
  if grep -qE "$reports" "$log"; then why+="; a report in the log"; fi
  ((${#findings[@]} == 0)) || why+="; ${#findings[@]} finding(s) in $artifacts"
  if [ -n "$why" ]; then
    echo "!! $name failed (${why#; }); last lines of $log:"
    grep -nE "$reports" "$log" | head -5 || true
    tail -40 "$log" || true
    status=1
  fi
done
exit $status
