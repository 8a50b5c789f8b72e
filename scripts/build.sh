#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VX4_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX4_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VX4_BUILD_TYPE:-Debug}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
