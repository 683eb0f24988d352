# source_files: the repository's C and C++ files, one path a line, relative to
# the top folder (the current folder). Git's list when this is a checkout git
# can read, else every such file outside the build folders.
source_files() {
  if ! git ls-files -- '*.h' '*.hpp' '*.c' '*.cpp' 2>/dev/null; then
    find . \( -path './build*' -o -path ./.git \) -prune -o \
      \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -type f -printf '%P\n' | sort
  fi
}
