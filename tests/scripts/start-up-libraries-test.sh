#!/usr/bin/env bash
# The player starts without FFmpeg: no FFmpeg library may be a direct
# dependency (NEEDED) of the program; the decoder module beside it holds them
# and exports only its entry function. Nor without the dialogs' text
# libraries (SDL2_ttf, fontconfig), loaded with the first text drawn.
# Usage: start-up-libraries-test.sh PROGRAM MODULE
set -euo pipefail
program="$1"
module="$2"
ffmpeg='^lib(avformat|avcodec|avutil|avfilter|avdevice|swresample|swscale|postproc)\.so'

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }

fail=0
program_needs="$(needed "$program")"
[ -n "$program_needs" ] || { echo "no NEEDED entries read from $program" >&2; exit 1; }
if grep -E "$ffmpeg" <<<"$program_needs"; then
  echo "$program links FFmpeg directly (above); it belongs in the decoder module" >&2
  fail=1
fi
if grep -E '^lib(SDL2_ttf|fontconfig|freetype)' <<<"$program_needs"; then
  echo "$program links the text libraries directly (above); the dialog font loads them" >&2
  fail=1
fi
# The same reading sees FFmpeg where it is, so the check above is not blind.
if ! grep -qE '^libavformat\.so' <<<"$(needed "$module")"; then
  echo "$module does not need libavformat: is it the decoder module?" >&2
  fail=1
fi
exports="$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | sort -u)"
if [ "$exports" != "tunebox_decoder_module" ]; then
  printf '%s exports more than its entry function:\n%s\n' "$module" "$exports" >&2
  fail=1
fi
exit "$fail"
