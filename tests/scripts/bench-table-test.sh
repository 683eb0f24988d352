#!/usr/bin/env bash
# The playback benchmark's table arithmetic (scripts/lib/bench-table.awk) on
# figures made up so every cell is known: medians of odd and even counts,
# spreads, wake-ups per second, the highest peak RSS, the best peer chosen
# among the non-player rows only, and both ratios to it.
# Usage: tests/scripts/bench-table-test.sh   (CTest: bench_table)
set -euo pipefail
table="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/bench-table.awk"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
expect() {  # WHAT WANT GOT
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: want [$2], got [$3]" >&2; failed=1; fi
}
s=1000000000
# NAME program server X wake-ups peak-RSS-kB (per 20 s); the player is the
# cheapest of all, which must not make it the "best peer".
cat >"$work/results" <<LINES
tunebox-pulse $((s / 10)) $((s / 100)) $((s / 50)) 400 40960
qmmp $((4 * s / 10)) $((s / 10)) $((s / 10)) 2000 51200
audacious $((3 * s / 10)) $((s / 10)) $((s / 10)) 1800 30720
tunebox-pulse $((3 * s / 10)) $((3 * s / 100)) $((s / 50)) 600 43008
qmmp $((6 * s / 10)) $((s / 10)) $((s / 10)) 2400 50176
audacious $((2 * s / 10)) $((s / 10)) $((s / 10)) 1600 31744
tunebox-pulse $((2 * s / 10)) $((2 * s / 100)) $((s / 50)) 500 40000
LINES
awk -v seconds=20 -v summary="$work/summary" -f "$table" "$work/results" >"$work/table"
row() { grep "^| $1" "$work/table" | tr -s ' '; }
# Player: program 0.1 0.3 0.2 -> 0.20 (0.10-0.30); server 0.02; X 0.02; all
# 0.14 0.35 0.24 -> 0.24; wake-ups 20 30 25 per s -> 25; RSS 43008 kB = 42 MB.
# Audacious (two rounds): program 0.25, all 0.45 (0.40-0.50); qmmp all 0.70.
# Best peer: audacious (0.45 < 0.70), so player/audacious = 0.20/0.25, 0.24/0.45.
expect "the header names the best peer (not the cheaper player)" 1 \
  "$(head -1 "$work/table" | grep -c '| program / audacious | all three / audacious |')"
expect "the player's row" \
  "| Tunebox, PulseAudio output (demo mix, animation) (3) | 0.20 (0.10-0.30) | 0.02 (0.01-0.03) | 0.02 (0.02-0.02) | 0.24 (0.13-0.35) | 25 | 42.0 MB | 0.80 | 0.53 |" \
  "$(row Tunebox)"
expect "an even count takes the middle two's mean" \
  "| Audacious, classic skinned interface, analyzer (2) | 0.25 (0.20-0.30) | 0.10 (0.10-0.10) | 0.10 (0.10-0.10) | 0.45 (0.40-0.50) | 85 | 31.0 MB | 1.00 | 1.00 |" \
  "$(row Audacious)"
expect "a dearer peer's ratios" \
  "| qmmp, skinned interface, analyzer (2) | 0.50 (0.40-0.60) | 0.10 (0.10-0.10) | 0.10 (0.10-0.10) | 0.70 (0.60-0.80) | 110 | 50.0 MB | 2.00 | 1.56 |" \
  "$(row qmmp)"
expect "rows keep the order of first appearance" "Tunebox qmmp Audacious" \
  "$(tail -n +3 "$work/table" | cut -d' ' -f2 | tr -d , | xargs)"
expect "the summary's medians" "tunebox-pulse 0.200 0.020 0.020 0.240" "$(grep '^tunebox-pulse' "$work/summary")"
# Without a peer there is no ratio.
grep '^tunebox' "$work/results" | awk -v seconds=20 -f "$table" >"$work/alone"
expect "no peer: no ratios" "| - | - |" "$(grep '^| Tunebox' "$work/alone" | grep -o '| - | - |$')"
exit "$failed"
