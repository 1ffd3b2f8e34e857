#!/usr/bin/env bash
# Formats the C++ sources as .clang-format says, with the clang-format Debian 12 ships (14);
# with --check, changes nothing and fails naming each file that is not formatted.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "clang-format is not installed (apt-get install clang-format)"; exit 1; }
if [ -d .git ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = --check ]; then
  "$format" --dry-run --Werror "${files[@]}"
  echo "format-check: ${#files[@]} files as .clang-format has them"
else
  "$format" -i "${files[@]}"
fi
