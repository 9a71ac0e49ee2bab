#!/usr/bin/env bash
# Fails when a C or C++ source of the project is not formatted as .clang-format
# says, naming each file (clang-format 14, Debian 12). Fix with:
#   clang-format -i <file>...
set -euo pipefail
root=${1:-.}
format=${CLANG_FORMAT:-clang-format}
cd "$root"
command -v "$format" >/dev/null || { echo "$format: not found"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.h' '*.cpp' | grep -v '^tests/data/')
else
  mapfile -t files < <(find . -path ./tests/data -prune -o -path './build*' -prune -o \
                         -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||')
fi
# One clang-format run over every file: starting it once per file costs
# minutes. --dry-run names each differing file in its warnings.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r "$format" --dry-run -Werror 2>&1 |
                   sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s: not formatted\n' "${bad[@]}"
  echo "${#bad[@]} file(s) differ from .clang-format; run: clang-format -i <file>..."
  exit 1
fi
