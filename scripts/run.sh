#!/usr/bin/env bash
# Installs what is missing, builds, and starts the queue display.
# Arguments go to the display (--use-http, --host H, --uuid U, ...).
# Without a screen (no DISPLAY or WAYLAND_DISPLAY) it runs offscreen; set
# QT_QPA_PLATFORM to choose yourself.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VX4_BUILD_DIR:-$root/build}"
app="$build/src/vx4App/vx4App"
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No screen found: the display runs offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
# Remote images are cached in "cache" below the working directory.
mkdir -p "$build/run"
cd "$build/run"
exec "$app" "$@"
