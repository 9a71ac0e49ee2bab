#!/usr/bin/env bash
# Runs every benchmark binary of a bench build folder in turn.
set -euo pipefail
build=${1:-build-bench}
status=0
for exe in "$build"/bench/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue # skips the autogen folders of Qt targets
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
exit $status
