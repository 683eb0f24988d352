#!/usr/bin/env bash
# Fails when a source file includes a folder that the layering table in
# docs/architecture.md does not allow for its own folder, or includes SDL
# outside the platform layer. A folder may include itself, the folders on its
# row and, through them, whatever those may include. Usage: scripts/check-layering.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Known gaps, "from to" per line: kept visible here until the code is moved.
exceptions=""

source scripts/source-files.sh
includes="$(source_files | xargs -d '\n' -r grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true)"

awk -v exceptions="$exceptions" '
    # Pass 1: the table between the layers markers; column 1 is the folder,
    # column 2 what it may include ("*" for anything).
    FNR == NR {
      if ($0 ~ /<!-- layers/) { inTable = 1; next }
      if ($0 ~ /<!-- end of layers/) { inTable = 0; next }
      if (!inTable || $0 !~ /^\| `/) next
      split($0, cols, "|")
      folder = cols[2]; gsub(/[` ]/, "", folder)
      folders[folder] = 1
      allowed = cols[3]; gsub(/`/, " ", allowed)
      n = split(allowed, deps, " ")
      for (i = 1; i <= n; i++) {
        if (deps[i] == "*") anything[folder] = 1
        else direct[folder, deps[i]] = 1
      }
      next
    }
    # Pass 2: one "file:#include ..." line each.
    {
      colon = index($0, ":")
      file = substr($0, 1, colon - 1)
      line = substr($0, colon + 1)
      from = FolderOf(file)
      if (from == "") { Fail(file ": folder not in the layering table"); next }
      if (line ~ /<SDL/ && from != "platform/window" && from != "platform/audio" &&
          from != "platform/image" && from != "platform/msgbox" && !anything[from]) {
        Fail(file ": includes SDL outside the platform layer: " line)
        next
      }
      if (line !~ /"/) next
      target = line; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      if (target !~ /\//) next  # a header beside a third-party one, not ours
      to = FolderOf(target)
      if (to == "" || to == from || anything[from] || Allowed(from, to) || Excepted(from, to)) next
      Fail(file ": " from " may not include " to " (" target ")")
    }
    # The longest folder of the table that holds path.
    function FolderOf(path,    f, best) {
      best = ""
      for (f in folders)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    # Whether from reaches to through the table (depth-first, no repeats).
    function Allowed(from, to,    key, seen) {
      split("", seen)
      return Reaches(from, to, seen)
    }
    function Reaches(from, to, seen,    key, parts, mid) {
      if (from in seen) return 0
      seen[from] = 1
      if ((from, to) in direct) return 1
      for (key in direct) {
        split(key, parts, SUBSEP)
        if (parts[1] == from && Reaches(parts[2], to, seen)) return 1
      }
      return 0
    }
    function Excepted(from, to,    n, e, i) {
      n = split(exceptions, e, "\n")
      for (i = 1; i <= n; i++) if (e[i] == from " " to) return 1
      return 0
    }
    function Fail(message) { print "layering: " message > "/dev/stderr"; failed = 1 }
    END { exit failed }
  ' docs/architecture.md - <<<"$includes"
echo "layering: every include follows docs/architecture.md"
