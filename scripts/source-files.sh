# source_files: the repository's C and C++ files, one path a line, relative to
# the top folder (the current folder). Git's list when the current folder is
# the top of a checkout git can read, else every such file outside the build
# folders (a scratch tree, say, even one inside a checkout).
source_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] &&
    git ls-files -- '*.h' '*.hpp' '*.c' '*.cpp' 2>/dev/null; then
    return 0
  fi
  find . \( -path './build*' -o -path ./.git \) -prune -o \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -type f -printf '%P\n' | sort
}
