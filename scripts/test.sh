#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (e.g. scripts/test.sh -L foundations).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VX4_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" -LE bench "$@" || status=$?
if [ "$status" -ne 0 ]; then
    # The failed checks again, last, where a log cut to its tail still shows
    # them: a failing program's own output is long.
    echo "Failed checks:"
    grep -h -A1 -E '^(FAIL!|QFATAL|XPASS)' Testing/Temporary/LastTest*.log 2>/dev/null | tail -n 60 || true
fi
exit "$status"
