#!/usr/bin/env bash
# The launcher's size, and its time from start to the player's start for a self-extracting
# mix of about 10 MB: the median of 10 runs, page cache warm, in a folder without a
# music.kvm and in one where a run before left it (the launcher replaces it by rename, and
# ext4 writes a file renamed over another out at once: that costs several milliseconds).
# The player is a stand-in (a small C program built here) that notes the moment it starts;
# the start is taken by this shell just before it runs the launcher, so the time includes
# one fork and exec. Usage: scripts/bench-parcel.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
cmake --build "$build" --target parcel mixpack tb_bundle_art -j"$(nproc)" >/dev/null
bundle="$build/bundle"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

linked="$(stat -c %s "$build/launcher/parcel-linked")"
head="$(stat -c %s "$bundle/parcel")"
echo "parcel: $linked bytes of program, padded to a head of $head bytes ($((head - linked)) to spare)"

# A real mix of about 10 MB: the demo mix with a noise song that does not compress.
"$bundle/mixpack" extract "$bundle/Mixes/demo.kvm" "$work/src" >/dev/null
rm -f "$work/src"/song.*
ffmpeg -v error -f lavfi -i "anoisesrc=d=330:c=white:a=0.5" -ac 2 -ar 44100 -c:a wmav2 -b:a 256k \
  "$work/src/song.wma"
"$bundle/mixpack" mix "$work/src" -o "$work/big.kvm" >/dev/null
"$bundle/mixpack" sfx "$work/big.kvm" "$work/big-to-mail" >/dev/null
echo "mix: $(stat -c %s "$work/big.kvm") bytes; self-extracting file: $(stat -c %s "$work/big-to-mail") bytes"

cat >"$work/stand-in.c" <<'EOF'
#include <stdio.h>
#include <time.h>
int main(int argc, char** argv) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  FILE* f = fopen("started.txt", "w");
  if (!f) return 1;
  fprintf(f, "%lld%09ld %s\n", (long long)t.tv_sec, t.tv_nsec, argc > 1 ? argv[1] : "");
  return fclose(f) != 0;
}
EOF
cc -O2 -o "$work/stand-in" "$work/stand-in.c"
export TUNEBOX_REGISTRY="$work/registry.ini"
"$bundle/mixpack" registry set \
  'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\Jukelet.exe' "" \
  "$work/stand-in"

mkdir -p "$work/run"
cd "$work/run"
measure() {  # measure fresh|again
  local times=() start started arg
  for i in $(seq 10); do
    rm -f started.txt
    [ "$1" = fresh ] && rm -f music.kvm
    start="${EPOCHREALTIME/./}"
    "$work/big-to-mail"
    for _ in $(seq 200); do [ -s started.txt ] && break; sleep 0.01; done
    [ -s started.txt ] || { echo "the player did not start" >&2; exit 1; }
    read -r started arg <started.txt
    [ "$arg" = music.kvm ] || { echo "the player got \"$arg\"" >&2; exit 1; }
    cmp -s music.kvm "$work/big.kvm" || { echo "music.kvm is not the mix" >&2; exit 1; }
    times+=($((started / 1000 - start)))
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  local median=$(((sorted[4] + sorted[5]) / 2))
  printf '%-28s median %d.%03d ms (min %d.%03d, max %d.%03d) over 10 runs\n' "$2" \
    $((median / 1000)) $((median % 1000)) $((sorted[0] / 1000)) $((sorted[0] % 1000)) \
    $((sorted[9] / 1000)) $((sorted[9] % 1000))
}
echo "start to player start:"
measure fresh "  no music.kvm before:"
measure again "  replacing music.kvm:"
