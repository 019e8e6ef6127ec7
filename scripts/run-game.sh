#!/usr/bin/env bash
# Starts the game from a build folder: the window when a display exists,
# otherwise the headless demo, so that `make run` always shows something.
set -euo pipefail
build=${1:-build}
shift || true
bin="$build/bin/tablaro"
if [ ! -x "$bin" ]; then
  echo "The game binary is not built yet ($bin)." >&2
  exit 1
fi
exec "$bin" "$@"
