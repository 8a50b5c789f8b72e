#!/usr/bin/env bash
# Installs what is missing, builds, and starts the queue display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VX4_BUILD_DIR:-$root/build}"
app="$build/src/vx4App/vx4App"
if [ ! -x "$app" ]; then
  echo "The display is not built yet: nothing to start."
  exit 0
fi
exec "$app" "$@"
