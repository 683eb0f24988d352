#!/usr/bin/env bash
# The layering check against scratch trees: a small clean tree passes it, and
# each forbidden form, planted alone in a copy of that tree, fails it for its
# own reason (the check's message names it).
# Usage: tests/scripts/check-layering-test.sh   (CTest: layering_check)
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layering.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

put() {  # PATH LINES...: writes a file of the scratch tree
  mkdir -p "$(dirname "$tree/$1")"
  local path="$1"
  shift
  printf '%s\n' "$@" >"$tree/$path"
}

# A tree of the real one's shape: a platform layer with an SDL folder, two
# player layers and their program, tests that may use anything, and the
# CMake forms the tree uses (a function, the top's aggregate library).
clean_tree() {
  tree="$1"
  put docs/architecture.md \
    '# Architecture' '' '<!-- layers -->' \
    '| folder | may include | library | what |' \
    '|---|---|---|---|' \
    '| `platform` | | `tb_platform` | files |' \
    '| `platform/window` | `platform` | `tb_window` | the SDL window system |' \
    '| `player/low` | `platform` | `tb_low` | the lower layer |' \
    '| `player/high` | `player/low` | `tb_high` | the upper layer |' \
    '| `player` | `player/high` | `prog` | the program |' \
    '| `tests` | * | | tests |' \
    '<!-- end of layers -->'
  put platform/File.h '#pragma once' '#include <string>'
  put platform/File.cpp '#include "platform/File.h"' '#include <vector>'
  put platform/window/Win.cpp '#include <SDL2/SDL.h>' '#include "platform/File.h"'
  put player/low/A.h '#pragma once' '#include "platform/File.h"'
  put player/low/A.cpp '#include "A.h"' '#include "player/low/A.h"' '#include <zlib.h>'
  put player/high/B.h '#pragma once' '#include "player/low/A.h"'
  put player/high/B.cpp '#include "player/high/B.h"' '#include "platform/File.h"' \
    '#include "libavcodec/avcodec.h"'
  put player/main.cpp '#include "player/high/B.h"'
  put tests/support/T.cpp '#include "player/high/B.h"' '#include <SDL.h>'
  put tests/deep/er/T.cpp '#include "tests/support/T.h"' '#include "platform/window/W.h"'
  put CMakeLists.txt 'include(cmake/Fn.cmake)' 'add_subdirectory(platform)' \
    '# add_library(tb_ghost STATIC x.cpp) is only a comment' \
    'add_library(tb_all INTERFACE)' \
    'target_link_libraries(tb_all INTERFACE tb_high' '  tb_window)'
  put cmake/Fn.cmake 'function(tb_library name dir)' \
    '  add_library(${name} STATIC ${sources})' \
    '  target_link_libraries(${name} PUBLIC ${ARGN})' 'endfunction()'
  put platform/CMakeLists.txt 'tb_library(tb_platform . Threads::Threads)'
  put platform/window/CMakeLists.txt 'tb_library(tb_window . tb_platform PkgConfig::SDL2)'
  put player/CMakeLists.txt 'tb_library(tb_low low tb_platform ZLIB::ZLIB)' \
    'tb_library(tb_high high tb_low' '           tb_platform)  # the upper layer' \
    'tb_program(prog prog SOURCES main.cpp LIBS tb_high)'
  put tests/CMakeLists.txt 'add_executable(t support/T.cpp "${PROJECT_SOURCE_DIR}/player/main.cpp")' \
    'target_link_libraries(t PRIVATE tb_all PkgConfig::SDL2)'
}

failures=0
step=0
expect_pass() {
  if ! bash "$check" "$tree" >"$work/out" 2>&1; then
    echo "FAIL: the clean tree fails the check:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok   the clean tree passes"
  fi
}
# NAME WORDS SNIPPET: a fresh copy of the clean tree, SNIPPET run inside it;
# the check must fail and say WORDS.
expect_fail() {
  step=$((step + 1))
  clean_tree "$work/case-$step"
  (cd "$tree" && eval "$3")
  if bash "$check" "$tree" >"$work/out" 2>&1; then
    echo "FAIL: $1: the check passes" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$2" "$work/out"; then
    echo "FAIL: $1: the check fails, but not with \"$2\":" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

clean_tree "$work/clean"
expect_pass

# Includes.
expect_fail "a project header with <>" "player/high/B.cpp: includes a project header with <>" \
  'echo "#include <player/low/A.h>" >>player/high/B.cpp'
expect_fail "a project file at the top with <>" "includes a project header with <>" \
  'touch config.h; echo "#include <config.h>" >>player/low/A.cpp'
expect_fail "an include through .." "includes through . or .." \
  'echo "#include \"../player/high/B.h\"" >>player/low/A.cpp'
expect_fail "an include through ." "includes through . or .." \
  'echo "#include \"./player/high/B.h\"" >>player/low/A.cpp'
expect_fail "an include through .. inside the path" "includes through . or .." \
  'echo "#include \"player/low/../high/B.h\"" >>player/low/A.cpp'
expect_fail "an include through a macro" "includes through a macro" \
  'echo "#include HIGH_HEADER" >>player/low/A.cpp'
expect_fail "an include of a folder without a row" "includes a folder that has no row" \
  'mkdir -p player/other; echo "#include \"player/other/C.h\"" >>player/high/B.cpp'
expect_fail "a source file in a folder without a row" "player/other/C.cpp: its folder has no row" \
  'mkdir -p player/other; echo "#include <string>" >player/other/C.cpp'
expect_fail "an include of a layer above" "player/low may not include player/high" \
  'echo "#include \"player/high/B.h\"" >>player/low/A.cpp'
expect_fail "an include of a layer above, two rows up" "platform may not include player/low" \
  'echo "#include \"player/low/A.h\"" >>platform/File.cpp'
expect_fail "SDL outside its folders, with <>" "includes SDL outside the platform folders" \
  'echo "#include <SDL2/SDL.h>" >>player/high/B.cpp'
expect_fail "SDL outside its folders, quoted" "includes SDL outside the platform folders" \
  'echo "#include \"SDL_ttf.h\"" >>player/low/A.h'

# CMake.
expect_fail "tb_library linking a layer above" "tb_low (player/low) may not link tb_high" \
  'sed -i "s/tb_library(tb_low low tb_platform/tb_library(tb_low low tb_high tb_platform/" player/CMakeLists.txt'
expect_fail "target_link_libraries of a layer above" "tb_platform (platform) may not link tb_low" \
  'echo "target_link_libraries(tb_platform PUBLIC tb_low)" >>platform/CMakeLists.txt'
expect_fail "target_link_libraries over several lines" "tb_window (platform/window) may not link tb_high" \
  'printf "target_link_libraries(tb_window\n  PRIVATE\n    tb_high)\n" >>platform/window/CMakeLists.txt'
expect_fail "tb_program linking a layer above" "tool (platform) may not link tb_low" \
  'echo "tb_program(tool tool SOURCES tool.cpp LIBS tb_low)" >>platform/CMakeLists.txt'
expect_fail "add_library of a library the table does not list" "tb_extra (player) is not in the table" \
  'echo "add_library(tb_extra STATIC low/E.cpp)" >>player/CMakeLists.txt'
expect_fail "a library built elsewhere than its row" "tb_high is built in player/low" \
  'sed -i "s/tb_library(tb_high high/tb_library(tb_high low/" player/CMakeLists.txt'
expect_fail "a layer linking the top's aggregate" "links tb_all, which gathers everything" \
  'echo "target_link_libraries(tb_high PUBLIC tb_all)" >>player/CMakeLists.txt'
expect_fail "SDL linked outside its folders" "tb_low (player/low) links SDL outside" \
  'echo "target_link_libraries(tb_low PRIVATE PkgConfig::SDL2_ttf)" >>player/CMakeLists.txt'
expect_fail "a source of a layer above compiled in" "ptool (platform) may not compile player/high/B.cpp" \
  'echo "add_executable(ptool File.cpp \"\${PROJECT_SOURCE_DIR}/player/high/B.cpp\")" >>platform/CMakeLists.txt'
expect_fail "a source of a layer above compiled in through .." "wtool (platform/window) may not compile player/low/A.cpp" \
  'echo "add_executable(wtool ../../player/low/A.cpp)" >>platform/window/CMakeLists.txt'
expect_fail "a target made in a folder without a row" "its folder player/other has no row" \
  'mkdir -p player/other; echo "add_executable(other main.cpp)" >player/other/CMakeLists.txt'

if ((failures)); then
  echo "$failures case(s) of the layering check failed" >&2
  exit 1
fi
echo "layering check: the clean tree passes, all $step forbidden forms fail"
