#!/usr/bin/env bash
# Fails when the tree does not keep to the layering table in
# docs/architecture.md. A folder may include and link itself, the folders on
# its row and, through them, whatever those may use; a row with "*" may use
# anything, and its folder holds everything below it. The check fails on:
#  - a source file in a folder that has no row;
#  - an include of a project header with <>, through "." or "..", through a
#    macro, of a folder that has no row, or of a folder the row does not allow;
#  - SDL included outside the folders that wrap it;
#  - a library of a folder built elsewhere than its row says or missing from
#    the table's library column;
#  - a link (tb_library, tb_program, target_link_libraries) of a project
#    library, or a project source compiled in, that the row does not allow;
#    SDL linked outside the folders that wrap it.
# Usage: scripts/check-layering.sh [ROOT]   (ROOT: the tree to check, by
# default this repository; tests run it on scratch trees)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${1:-$here/..}"
[ -f docs/architecture.md ] || { echo "layering: no docs/architecture.md in $PWD" >&2; exit 1; }

source "$here/source-files.sh"
lists="$(mktemp -d)"
trap 'rm -rf "$lists"' EXIT
# "file<TAB>include line" per include.
source_files | xargs -d '\n' -r grep -H '^[[:space:]]*#[[:space:]]*include' |
  sed 's/:/\t/' >"$lists/includes" || true
# The top-level folders of the tree: an include that starts with one of them
# is ours, any other is a third-party header (so is one without a folder,
# unless it names a file at the top).
tops="$(find . -mindepth 1 -maxdepth 1 ! -name '.*' ! -name 'build*' -printf '%P\n' | sort)"
# Every CMake call that makes or links a target, one a line:
# "cmake-folder<TAB>command<TAB>arguments" (comments dropped, lines joined).
find . \( -path './build*' -o -path ./.git \) -prune -o \
  \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -printf '%P\n' | sort |
  while read -r file; do
    awk -v folder="$(dirname "$file")" '
      { sub(/(^|[[:space:]])#.*$/, ""); text = text " " $0 }
      END {
        while (match(text, /(tb_library|tb_program|add_library|add_executable|target_link_libraries)[[:space:]]*\(/)) {
          name = substr(text, RSTART, RLENGTH); sub(/[[:space:]]*\($/, "", name)
          text = substr(text, RSTART + RLENGTH)
          end = index(text, ")")
          args = substr(text, 1, end - 1); text = substr(text, end + 1)
          gsub(/[[:space:]]+/, " ", args); gsub(/^ | $/, "", args)
          print (folder == "." ? "" : folder) "\t" name "\t" args
        }
      }' "$file"
  done >"$lists/calls"

awk -F'\t' -v tops="$tops" -v includes="$lists/includes" -v calls="$lists/calls" '
    BEGIN {
      n = split(tops, t, "\n"); for (i = 1; i <= n; i++) top[t[i]] = 1
      split("platform/window platform/audio platform/image platform/msgbox", s, " ")
      for (i in s) sdlFolder[s[i]] = 1
    }
    # Pass 1: the table between the layers markers: folder, what it may use,
    # its libraries (and programs).
    FILENAME == "docs/architecture.md" {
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
      libs = cols[4]; gsub(/[`,]/, " ", libs)
      n = split(libs, names, " ")
      for (i = 1; i <= n; i++) libraryFolder[names[i]] = folder
      next
    }
    FILENAME == includes { CheckInclude($1, substr($0, length($1) + 2)); next }
    FILENAME == calls { Call($1, $2, $3); next }

    function CheckInclude(file, line,    from, target, to) {
      from = FolderOf(file)
      if (from == "") { Fail(file ": its folder has no row in the table"); return }
      if (line !~ /^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/) {
        Fail(file ": includes through a macro: " line); return
      }
      target = line; sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*$/, "", target)
      if (target ~ /^(SDL2\/)?SDL[_.]/ && !sdlFolder[from] && !anything[from]) {
        Fail(file ": includes SDL outside the platform folders that wrap it: " line); return
      }
      if (target ~ /(^|\/)\.\.?\//) { Fail(file ": includes through . or ..: " line); return }
      if (!Ours(target, line ~ /</)) return
      if (line ~ /</) { Fail(file ": includes a project header with <>: " line); return }
      to = FolderOf(target)
      if (to == "") { Fail(file ": includes a folder that has no row in the table (" target ")"); return }
      if (!May(from, to)) Fail(file ": " from " may not include " to " (" target ")")
    }
    # Whether an include names one of our files: it starts with a top-level
    # folder of the tree (or, with <>, is a file at the top; quoted and
    # without a folder it is a header beside the including file).
    function Ours(target, angled,    first) {
      if (target !~ /\//) return angled && (target in top)
      first = target; sub(/\/.*$/, "", first)
      return first in top
    }

    # CMake: where each target is made and what it links, checked at the end.
    function Call(folder, command, args,    a, n, i, name, dir, mode) {
      callFolder = folder
      n = split(args, a, " ")
      name = a[1]
      if (name ~ /^\$\{/) return  # inside a CMake function: its callers are checked
      if (command == "tb_library") {
        dir = a[2] == "." ? folder : (folder == "" ? a[2] : folder "/" a[2])
        Made(name, dir, 1)
        for (i = 3; i <= n; i++) Links(name, a[i])
      } else if (command == "tb_program") {
        Made(name, folder, 0)
        for (i = 3; i <= n; i++) {
          if (a[i] == "SOURCES" || a[i] == "LIBS") { mode = a[i]; continue }
          if (mode == "LIBS") Links(name, a[i]); else Compiles(name, a[i])
        }
      } else if (command == "add_library" || command == "add_executable") {
        Made(name, folder, command == "add_library" && a[2] != "INTERFACE")
        for (i = 2; i <= n; i++) Compiles(name, a[i])
      } else {
        for (i = 2; i <= n; i++)
          if (a[i] !~ /^(PUBLIC|PRIVATE|INTERFACE)$/) Links(name, a[i])
      }
    }
    function Made(name, dir, isLibrary) {
      madeIn[name] = dir
      if (isLibrary) library[name] = 1
    }
    function Links(name, dep) { links[name] = links[name] " " dep; linkedIn[name] = callFolder }
    # A source file named in a target, as a path from the top.
    function Compiles(name, source,    path) {
      path = source; gsub(/"/, "", path)
      if (path !~ /\.(c|cpp)$/) return
      if (sub(/^\$\{PROJECT_SOURCE_DIR\}\//, "", path)) {
      } else if (sub(/^\$\{CMAKE_CURRENT_SOURCE_DIR\}\//, "", path) || path !~ /^\$/) {
        if (callFolder != "") path = callFolder "/" path
      } else return  # a list made by a glob of the folder itself
      compiled[name] = compiled[name] " " Normal(path)
    }
    # path without "." and ".." steps.
    function Normal(path,    n, p, i, out, depth) {
      n = split(path, p, "/"); depth = 0
      for (i = 1; i <= n; i++) {
        if (p[i] == "." || p[i] == "") continue
        if (p[i] == "..") { if (depth) depth--; continue }
        out[++depth] = p[i]
      }
      path = out[1]
      for (i = 2; i <= depth; i++) path = path "/" out[i]
      return path
    }
    function CheckTargets(    name, from, n, d, i, to) {
      for (name in linkedIn) {
        from = FolderOf(linkedIn[name] "/x")
        if (!(name in madeIn) && !anything[from] && linkedIn[name] != "")
          Fail("CMake target " name " (" linkedIn[name] ") links, but the check cannot tell where it is made")
      }
      for (name in madeIn) {
        from = FolderOf(madeIn[name] "/x")
        if (madeIn[name] == "") from = "(top)"
        else if (from == "") { Fail("CMake target " name ": its folder " madeIn[name] " has no row in the table"); continue }
        if (anything[from] || from == "(top)") continue
        if (library[name] && !(name in libraryFolder))
          Fail("CMake library " name " (" from ") is not in the table'"'"'s library column")
        else if (name in libraryFolder && libraryFolder[name] != from)
          Fail("CMake library " name " is built in " from ", the table puts it in " libraryFolder[name])
        n = split(links[name], d, " ")
        for (i = 1; i <= n; i++) {
          if (d[i] ~ /^PkgConfig::SDL2/ && !sdlFolder[from]) {
            Fail("CMake target " name " (" from ") links SDL outside the platform folders that wrap it"); continue
          }
          if (!(d[i] in madeIn)) continue  # not ours: a system library
          to = madeIn[d[i]] == "" ? "(top)" : FolderOf(madeIn[d[i]] "/x")
          if (to == "(top)")
            Fail("CMake target " name " (" from ") links " d[i] ", which gathers everything")
          else if (!May(from, to))
            Fail("CMake target " name " (" from ") may not link " d[i] " (" to ")")
        }
        n = split(compiled[name], d, " ")
        for (i = 1; i <= n; i++) {
          to = FolderOf(d[i])
          if (to == "" || !May(from, to))
            Fail("CMake target " name " (" from ") may not compile " d[i])
        }
      }
    }

    # The row that holds path: the row of its folder, or of the nearest
    # folder above it whose row may use anything. "" when there is none.
    function FolderOf(path,    dir) {
      dir = path
      if (dir !~ /\//) return ""
      sub(/\/[^\/]*$/, "", dir)
      if (dir in folders) return dir
      while (dir ~ /\//) {
        sub(/\/[^\/]*$/, "", dir)
        if ((dir in folders) && anything[dir]) return dir
      }
      return (dir in folders) && anything[dir] ? dir : ""
    }
    function May(from, to,    seen) {
      if (from == to || anything[from]) return 1
      split("", seen)
      return Reaches(from, to, seen)
    }
    # Whether from reaches to through the table (depth-first, no repeats).
    function Reaches(from, to, seen,    key, parts) {
      if (from in seen) return 0
      seen[from] = 1
      if ((from, to) in direct) return 1
      for (key in direct) {
        split(key, parts, SUBSEP)
        if (parts[1] == from && Reaches(parts[2], to, seen)) return 1
      }
      return 0
    }
    function Fail(message) { print "layering: " message > "/dev/stderr"; failed = 1 }
    END { CheckTargets(); exit failed }
  ' docs/architecture.md "$lists/includes" "$lists/calls"
echo "layering: every include and link follows docs/architecture.md"
