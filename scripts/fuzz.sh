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
status=0
for target in "$build"/fuzz/fuzz_*; do
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/tests/fuzz/seeds/${name#fuzz_}"
  echo "== $name for ${seconds}s"
  # Allocation failures are part of the test: malloc_limit makes big claims fail.
  if ! (cd "$build" && TUNEBOX_REGISTRY="$build/fuzz-registry.ini" SDL_VIDEODRIVER=offscreen \
        SDL_AUDIODRIVER=dummy "$target" -max_total_time="$seconds" -malloc_limit_mb=512 \
        -rss_limit_mb=2048 -print_final_stats=0 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
        > "$build/$name.log" 2>&1); then
    echo "!! $name failed; last lines of $build/$name.log:"
    tail -40 "$build/$name.log" || true
    status=1
  fi
done
exit $status
