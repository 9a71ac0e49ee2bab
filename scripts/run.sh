#!/usr/bin/env bash
# Starts the program from a build folder; under xvfb-run when there is no display.
set -euo pipefail
build=${1:-build}
exe="$build/app/oscillarium"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe" "${@:2}"
fi
exec "$exe" "${@:2}"
