#!/usr/bin/env bash
# Fails when a C or C++ source differs from what clang-format 14 makes of it
# with the repository's .clang-format. Fix with: clang-format-14 -i FILE...
# Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/source-files.sh
format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if source_files | xargs -d '\n' -r "$format" --dry-run -Werror; then
  echo "check-format: every file is formatted"
else
  echo "check-format: the files above differ from clang-format; run $format -i on them" >&2
  exit 1
fi
