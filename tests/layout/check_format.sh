#!/usr/bin/env bash
# Fails when a C or C++ source of the project is not formatted as .clang-format
# says, naming each file (clang-format 14, Debian 12). Fix with:
#   clang-format -i <file>...
set -euo pipefail
root=${1:-.}
format=${CLANG_FORMAT:-clang-format}
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.h' '*.cpp' | grep -v '^tests/data/')
else
  mapfile -t files < <(find . -path ./tests/data -prune -o -path './build*' -prune -o \
                         -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||')
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s: not formatted\n' "${bad[@]}"
  echo "${#bad[@]} file(s) differ from .clang-format; run: clang-format -i <file>..."
  exit 1
fi
