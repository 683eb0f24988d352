# The playback benchmark's table (scripts/bench-playback.sh), from one line per
# program and round: "NAME PROGRAM-NS SERVER-NS X-NS WAKEUPS PEAK-RSS-KB", the
# CPU and wake-ups counted over `seconds` (-v seconds=20). Prints a Markdown
# table, one row per NAME in the order of their first lines: each CPU figure
# as the median of the rounds with their spread, wake-ups per second (median),
# the highest peak RSS, and the program's and all three's ratios to the best
# peer (the program, not named tunebox-*, with the lowest median of all
# three). With -v summary=FILE it also writes one line per NAME there:
# "NAME PROGRAM SERVER X ALL" (medians in seconds).
# Tested by tests/scripts/bench-table-test.sh.

function median(list, count,    i, j, x, v, n) {
  n = split(list, v, " ")
  for (i = 2; i <= n; i++) {
    x = v[i] + 0
    for (j = i - 1; j >= 1 && v[j] + 0 > x; j--) v[j + 1] = v[j]
    v[j + 1] = x
  }
  lowest = v[1]; highest = v[n]
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
# "median (lowest-highest)" in seconds, from nanoseconds.
function cell(list,    m) {
  m = median(list)
  return sprintf("%.2f (%.2f-%.2f)", m / 1e9, lowest / 1e9, highest / 1e9)
}
function label(name) {
  if (name == "tunebox-pulse") return "Tunebox, PulseAudio output (demo mix, animation)"
  if (name == "tunebox-sdl") return "Tunebox, SDL output (demo mix, animation)"
  if (name == "tunebox-null") return "Tunebox, null output (demo mix, animation)"
  if (name == "ffplay") return "ffplay, spectrum 480x360, plain X shared memory"
  if (name == "audacious") return "Audacious, classic skinned interface, analyzer"
  if (name == "qmmp") return "qmmp, skinned interface, analyzer"
  return name
}
function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }

NF >= 6 {
  if (!($1 in rounds)) order[++names] = $1
  rounds[$1]++
  program[$1] = program[$1] " " $2
  server[$1] = server[$1] " " $3
  x[$1] = x[$1] " " $4
  all[$1] = all[$1] " " ($2 + $3 + $4)
  wakeups[$1] = wakeups[$1] " " $5 / seconds
  if ($6 > rss[$1]) rss[$1] = $6
}

END {
  best = ""
  for (k = 1; k <= names; k++) {
    n = order[k]
    medianProgram[n] = median(program[n]); medianAll[n] = median(all[n])
    if (n !~ /^tunebox/ && (best == "" || medianAll[n] < medianAll[best])) best = n
  }
  printf "| CPU seconds per %d s: median (spread), %s | program | sound server | X server | all three | wake-ups per s | peak RSS | program / %s | all three / %s |\n",
    seconds, "rounds", best == "" ? "best peer" : best, best == "" ? "best peer" : best
  print "|---|---|---|---|---|---|---|---|---|"
  for (k = 1; k <= names; k++) {
    n = order[k]
    printf "| %s (%d) | %s | %s | %s | %s | %.0f | %.1f MB | %s | %s |\n", label(n), rounds[n],
      cell(program[n]), cell(server[n]), cell(x[n]), cell(all[n]), median(wakeups[n]), rss[n] / 1024,
      best == "" ? "-" : ratio(medianProgram[n], medianProgram[best]),
      best == "" ? "-" : ratio(medianAll[n], medianAll[best])
    if (summary != "")
      printf "%s %.3f %.3f %.3f %.3f\n", n, medianProgram[n] / 1e9, median(server[n]) / 1e9,
        median(x[n]) / 1e9, medianAll[n] / 1e9 >summary
  }
}
