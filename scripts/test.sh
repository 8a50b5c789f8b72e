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
# This run's log only: one left by an earlier run (or by a dashboard run,
# LastTest_<date>.log) would show checks this run never made.
rm -f Testing/Temporary/LastTest.log
status=0
ctest --output-on-failure --parallel "$(nproc)" -LE bench "$@" || status=$?
if [ "$status" -ne 0 ]; then
    # The failed checks again, last, where a log cut to its tail still shows
    # them: each with its message up to its "Loc:" line (a QCOMPARE's
    # expected value, a message of several lines), and a crash's function.
    echo "Failed checks:"
    awk '/^(FAIL!|XPASS|QFATAL) / { on = 1; n = 0 }
         /^Received signal / { crash = 2 }
         crash > 0 { crash--; print substr($0, 1, 300); next }
         on { if (++n <= 12) print substr($0, 1, 300); else if (n == 13) print "   ..." }
         on && /^   Loc: \[/ { on = 0 }' Testing/Temporary/LastTest.log 2>/dev/null | tail -n 80 || true
fi
exit "$status"
